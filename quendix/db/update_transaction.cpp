#include <quendix/db/update_transaction.h>

#include <quendix/db/sqlite_connection.h>
#include <quendix/db/sqlite_error.h>
#include <quendix/db/sqlite_statement.h>

#include <sqlite3.h>

#include <array>
#include <string>

namespace quendix {

namespace {

constexpr const char* savepointName = "quendix_statement";

// Each would break the promise that a run commits once or not at all.
constexpr std::array<const char*, 7> refusedPragmas{
    "journal_mode", "locking_mode",   "synchronous",    "writable_schema",
    "user_version", "schema_version", "wal_checkpoint",
};

int refuseTransactionControl(void*, int action, const char* name, const char*, const char*,
                             const char*)
{
    switch (action) {
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_ATTACH:
    case SQLITE_DETACH: return SQLITE_DENY;
    case SQLITE_PRAGMA:
        for (const char* refused : refusedPragmas)
            if (name && sqlite3_stricmp(name, refused) == 0)
                return SQLITE_DENY;
        return SQLITE_OK;
    default: return SQLITE_OK;
    }
}

void execute(sqlite3* db, const std::string& sql)
{
    checkSqliteResult(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
}

bool executeQuietly(sqlite3* db, const std::string& sql) noexcept
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// SQLite's text for the last failure on `db`, with its result code.
std::string lastFailure(sqlite3* db)
{
    return SqliteError(sqlite3_errmsg(db), sqlite3_extended_errcode(db)).cause();
}

// Installed only while a release statement is prepared and run, never for our own control.
class RefusalGuard {
public:
    explicit RefusalGuard(sqlite3* db) : db(db)
    {
        sqlite3_set_authorizer(db, refuseTransactionControl, nullptr);
    }
    ~RefusalGuard() { sqlite3_set_authorizer(db, nullptr, nullptr); }
    RefusalGuard(const RefusalGuard&) = delete;
    RefusalGuard& operator=(const RefusalGuard&) = delete;

private:
    sqlite3* db;
};

// No value when the statement ran; otherwise why not.
std::optional<std::string> runRefusingControl(SqliteConnection& connection, std::string_view sql)
{
    try {
        const RefusalGuard guard(connection.handle());
        SqliteStatement(connection, sql).run();
        return std::nullopt;
    } catch (const std::exception& failure) {
        const auto* sqliteError = dynamic_cast<const SqliteError*>(&failure);
        return sqliteError ? sqliteError->cause() : std::string(failure.what());
    }
}

}  // namespace

void beginUpdateTransaction(SqliteConnection& connection)
{
    if (!hasOpenTransaction(connection))
        execute(connection.handle(), "BEGIN EXCLUSIVE");
}

bool hasOpenTransaction(const SqliteConnection& connection) noexcept
{
    return connection.handle() && !sqlite3_get_autocommit(connection.handle());
}

std::optional<std::string> runReleaseStatement(SqliteConnection& connection, std::string_view sql)
{
    sqlite3* db = connection.handle();
    if (!db)
        return NoConnectionError().what();
    if (!executeQuietly(db, std::string("SAVEPOINT ") + savepointName))
        return lastFailure(db);
    std::optional<std::string> failure = runRefusingControl(connection, sql);
    if (!failure && executeQuietly(db, std::string("RELEASE ") + savepointName))
        return std::nullopt;
    if (!failure)
        failure = lastFailure(db);
    // Some errors (a full disk, an I/O error) end the whole transaction by themselves.
    if (hasOpenTransaction(connection)) {
        executeQuietly(db, std::string("ROLLBACK TO ") + savepointName);
        executeQuietly(db, std::string("RELEASE ") + savepointName);
    }
    return failure;
}

void commitUpdateTransaction(SqliteConnection& connection, std::int32_t marker)
{
    sqlite3* db = connection.handle();
    try {
        if (!hasOpenTransaction(connection))
            throw SqliteError("no update transaction");
        execute(db, "PRAGMA user_version = " + std::to_string(marker));
        execute(db, "COMMIT");
    } catch (...) {
        rollbackUpdateTransaction(connection);
        throw;
    }
}

void rollbackUpdateTransaction(SqliteConnection& connection) noexcept
{
    if (hasOpenTransaction(connection))
        executeQuietly(connection.handle(), "ROLLBACK");
}

std::int32_t readUpdateMarker(SqliteConnection& connection)
{
    SqliteStatement query(connection, "PRAGMA user_version");
    if (!query.step())
        throw SqliteError("no user_version");
    return static_cast<std::int32_t>(query.columnInt64(0));
}

}  // namespace quendix
