#include <quendix/db/update_transaction.h>

#include <quendix/db/sqlite_connection.h>
#include <quendix/db/sqlite_error.h>
#include <quendix/db/sqlite_statement.h>

#include <sqlite3.h>

#include <array>
#include <cctype>
#include <string>

namespace quendix {

namespace {

constexpr const char* savepointName = "quendix_statement";

// Each would break the promise that a run commits once or not at all.
constexpr std::array<const char*, 7> refusedPragmas{
    "journal_mode", "locking_mode",   "synchronous",    "writable_schema",
    "user_version", "schema_version", "wal_checkpoint",
};

// What a refused statement does, in the words of its own text: "PRAGMA journal_mode",
// "SAVEPOINT mine", "COMMIT".
std::string refusedAction(int action, const char* first, const char* second)
{
    const std::string name = first ? first : "";
    const std::string savepoint = second ? second : "";
    switch (action) {
    case SQLITE_TRANSACTION: return name;
    case SQLITE_SAVEPOINT:
        return (name == "BEGIN"      ? "SAVEPOINT"
                : name == "ROLLBACK" ? "ROLLBACK TO"
                                     : name) +
               " " + savepoint;
    case SQLITE_ATTACH: return "ATTACH";
    case SQLITE_DETACH: return "DETACH";
    default: {
        std::string pragma = name;
        for (char& c : pragma)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return "PRAGMA " + pragma;
    }
    }
}

// `refused` (a std::string) receives what was refused, for the message.
int refuseTransactionControl(void* refused, int action, const char* first, const char* second,
                             const char*, const char*)
{
    bool deny = false;
    switch (action) {
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_ATTACH:
    case SQLITE_DETACH: deny = true; break;
    case SQLITE_PRAGMA:
        for (const char* pragma : refusedPragmas)
            deny = deny || (first && sqlite3_stricmp(first, pragma) == 0);
        break;
    default: break;
    }
    if (!deny)
        return SQLITE_OK;
    *static_cast<std::string*>(refused) = refusedAction(action, first, second);
    return SQLITE_DENY;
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
StatementFailure lastFailure(sqlite3* db)
{
    const SqliteError error(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
    return {error.cause(), error.code()};
}

// Installed only while a release statement is prepared and run, never for our own control.
class RefusalGuard {
public:
    RefusalGuard(sqlite3* db, std::string& refused) : db(db)
    {
        sqlite3_set_authorizer(db, refuseTransactionControl, &refused);
    }
    ~RefusalGuard() { sqlite3_set_authorizer(db, nullptr, nullptr); }
    RefusalGuard(const RefusalGuard&) = delete;
    RefusalGuard& operator=(const RefusalGuard&) = delete;

private:
    sqlite3* db;
};

const std::string notAllowed = "statement not allowed in a release: ";

// No value when the statement ran; otherwise why not: a refused statement in the release
// author's words ("statement not allowed in a release: PRAGMA journal_mode"), any other
// failure with SQLite's text and result code.
std::optional<StatementFailure> runRefusingControl(SqliteConnection& connection,
                                                   std::string_view sql)
{
    std::string refused;
    try {
        const RefusalGuard guard(connection.handle(), refused);
        SqliteStatement(connection, sql).run();
        return std::nullopt;
    } catch (const std::exception& failure) {
        if (!refused.empty())
            return StatementFailure{notAllowed + refused};
        const auto* sqliteError = dynamic_cast<const SqliteError*>(&failure);
        // VACUUM passes no authorizer check: it refuses itself inside the transaction.
        if (sqliteError && std::string_view(sqliteError->what()).starts_with("cannot VACUUM"))
            return StatementFailure{notAllowed + "VACUUM"};
        if (sqliteError)
            return StatementFailure{sqliteError->cause(), sqliteError->code()};
        return StatementFailure{failure.what()};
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

std::optional<StatementFailure> runReleaseStatement(SqliteConnection& connection,
                                                    std::string_view sql)
{
    sqlite3* db = connection.handle();
    if (!db)
        return StatementFailure{NoConnectionError().what()};
    if (!executeQuietly(db, std::string("SAVEPOINT ") + savepointName))
        return lastFailure(db);
    std::optional<StatementFailure> failure = runRefusingControl(connection, sql);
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

UpdateTransaction::UpdateTransaction(SqliteConnection& connection) : connection(connection)
{
    beginUpdateTransaction(connection);
}

UpdateTransaction::~UpdateTransaction()
{
    if (!committed)
        rollbackUpdateTransaction(connection);
}

std::optional<std::string> UpdateTransaction::commit(std::int32_t marker) noexcept
{
    sqlite3* db = connection.handle();
    try {
        if (!hasOpenTransaction(connection))
            throw SqliteError("no update transaction");
        execute(db, "PRAGMA user_version = " + std::to_string(marker));
        execute(db, "COMMIT");
        committed = true;
        return std::nullopt;
    } catch (const SqliteError& failure) {
        rollbackUpdateTransaction(connection);
        return failure.cause();
    } catch (const std::exception& failure) {
        rollbackUpdateTransaction(connection);
        return failure.what();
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
