/*
 * Opens and closes a database handle, ends transactions that were left open and lends out prepared
 * statements for reuse. A statement goes out through takeStatementSlot and comes back through
 * giveBackStatement, reset and ready for the next use of the same SQL text. Closing finalizes the
 * kept statements before the handle goes.
 */
#include <quendix/db/sqlite_connection.h>

#include <quendix/db/sqlite_error.h>

#include <sqlite3.h>

#include <utility>

namespace quendix {

void checkSqliteResult(sqlite3* db, int rc)
{
    // The low byte holds the primary code, the rest the extended detail: 517
    // (SQLITE_BUSY_SNAPSHOT) gives 5, SQLITE_BUSY, and throws with the full 517.
    const int primary = rc & 0xff;
    if (primary == SQLITE_OK || primary == SQLITE_ROW || primary == SQLITE_DONE)
        return;
    throw SqliteError(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc);
}

SqliteConnection::SqliteConnection(const QString& path, std::chrono::milliseconds busyTimeout,
                                   Missing missing)
{
    // SQLite takes UTF-8 file names on every platform, Windows included.
    const QByteArray fileName = path.toUtf8();
    const int rc = sqlite3_open_v2(
        fileName.constData(), &db,
        SQLITE_OPEN_READWRITE | (missing == Missing::Create ? SQLITE_OPEN_CREATE : 0), nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually supplies a handle even when opening fails. Its message belongs to that
        // handle, so it is copied before close(); the destructor does not run after a throwing
        // constructor.
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        close();
        throw SqliteError(message, rc);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
}

SqliteConnection::~SqliteConnection()
{
    close();
}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : db(std::exchange(other.db, nullptr)), cachedStatements(std::move(other.cachedStatements))
{
}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept
{
    if (this != &other) {
        close();
        db = std::exchange(other.db, nullptr);
        cachedStatements = std::move(other.cachedStatements);
    }
    return *this;
}

void SqliteConnection::commitOpenTransaction()
{
    // Autocommit is off exactly while a BEGIN is open; a COMMIT without one would be an error.
    if (db && !sqlite3_get_autocommit(db))
        checkSqliteResult(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
}

void SqliteConnection::rollbackOpenTransaction() noexcept
{
    // Some errors make SQLite roll back by itself; autocommit is then on again and nothing is
    // sent.
    if (db && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

SqliteConnection::KeptStatement* SqliteConnection::takeStatementSlot(std::string_view sql) noexcept
{
    try {
        auto kept = cachedStatements.find(sql);
        if (kept == cachedStatements.end())
            kept = cachedStatements.emplace(std::string(sql), KeptStatement{}).first;
        if (kept->second.inUse)
            return nullptr;
        kept->second.inUse = true;
        // The address stays valid when the map grows, since unordered_map does not move its
        // elements on rehashing.
        return &kept->second;
    } catch (...) {
        return nullptr;  // no memory to keep it: the statement is prepared and dropped
    }
}

void SqliteConnection::giveBackStatement(KeptStatement& slot, sqlite3_stmt* statement) noexcept
{
    slot.inUse = false;
    if (!statement)
        return;
    // Resetting ends the statement's read or write, so no lock outlives an operation.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    slot.statement = statement;
}

void SqliteConnection::close() noexcept
{
    for (const auto& kept : cachedStatements)
        sqlite3_finalize(kept.second.statement);  // a null statement is a no-op
    cachedStatements.clear();
    // close_v2 also copes with statements that someone still holds.
    if (db)
        sqlite3_close_v2(std::exchange(db, nullptr));
}

}  // namespace quendix
