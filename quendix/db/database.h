#pragma once
// The frame shared by mainDB and schoolYearDB: one connection to one file, owned by the
// thread that constructed the object, and an optional log sink for every message.

#include <quendix/db/log_sink.h>
#include <quendix/db/sqlite_connection.h>
#include <quendix/db/sqlite_statement.h>
#include <quendix/globals/globals_core.h>

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <thread>

namespace quendix {

class Database {
public:
    virtual ~Database();

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database(Database&&) = delete;
    Database& operator=(Database&&) = delete;

    // Passes the message to the log sink, if there is one.
    void log(const QString& sender, const QString& message, LOGGING_TYPES mtype) const;

    // Runs `sql` as exactly one statement without parameters and drops its rows. A text
    // with a second statement is refused before anything of it runs. Logs nothing itself.
    bool execute_sql(const QString& sql);

    // Closes for good; no operation reopens the connection.
    void close_db();

    // The update run's write transaction (see update_transaction.h): opened by the first
    // statement, each statement in a savepoint of its own; false when the statement was
    // refused, failed or the transaction could not be opened. Logs nothing itself. Meanwhile
    // execute_sql is not for this object: it would commit the open transaction.
    bool execute_update_sql(const QString& sql);
    // Why the last execute_update_sql returned false, in SQLite's words; empty after success.
    const QString& last_update_failure() const { return lastUpdateFailure; }
    bool has_update_transaction();
    // Sets `marker` and commits; false (transaction rolled back) on any failure.
    bool commit_update_transaction(std::int32_t marker);
    void rollback_update_transaction();
    // The marker of the last committed update; no value without a connection.
    std::optional<std::int32_t> update_marker();

    // Relative to the working directory.
    const QString& dbpath() const { return dbPath; }
    const QString& path() const { return dbPath; }

protected:
    // The sink is not owned and may be null.
    Database(QString path, LogSink* log_object);

    bool connect_db();

    // The connection through which one operation runs its statements; null (after logging)
    // when there is none: never opened, closed, or used from a foreign thread.
    SqliteConnection* check_connection();

    // A statement of a fixed operation text, reused across calls. Throws when `cursor` is
    // null, so a missing connection takes the failure path.
    static SqliteStatement statement(SqliteConnection* cursor, std::string_view sql);

    // Runs an INSERT ... RETURNING id to its end; the id of the returned row, if any.
    static std::optional<std::int64_t> runReturningId(SqliteStatement& insert);

    // One statement with its values bound in order; logs `success` (INFO) and returns true,
    // or logs `failure` (ERROR) and returns false.
    template <class... Values>
    bool runLogged(SqliteConnection* cursor, std::string_view sql, const QString& sender,
                   const QString& success, const QString& failure, const Values&... values)
    {
        try {
            auto change = statement(cursor, sql);
            change.bindAll(values...);
            change.run();
            log(sender, success, LOGGING_TYPES::INFO);
            return true;
        } catch (...) {
            log(sender, failure, LOGGING_TYPES::ERROR);
            return false;
        }
    }

    // As runLogged for an INSERT ... RETURNING id: the new id, or no value on failure.
    template <class... Values>
    std::optional<std::int64_t> insertLogged(SqliteConnection* cursor, std::string_view sql,
                                             const QString& sender, const QString& success,
                                             const QString& failure, const Values&... values)
    {
        try {
            auto insert = statement(cursor, sql);
            insert.bindAll(values...);
            auto id = runReturningId(insert);
            log(sender, success, LOGGING_TYPES::INFO);
            return id;
        } catch (...) {
            log(sender, failure, LOGGING_TYPES::ERROR);
            return std::nullopt;
        }
    }

private:
    enum class State { NotConnected, Open, Closed };

    QString dbPath;
    LogSink* logSink;
    std::thread::id ownerThread;
    std::optional<SqliteConnection> connection;
    State state = State::NotConnected;
    QString lastUpdateFailure;
};

}  // namespace quendix
