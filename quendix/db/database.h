#pragma once
// The frame shared by mainDB and schoolYearDB: one connection to one file, owned by the
// thread that constructed the object, and an optional log sink for every message.

#include <quendix/db/db_component.h>

#include <quendix/db/busy_timeout.h>
#include <quendix/db/log_sink.h>
#include <quendix/globals/globals_core.h>

#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

namespace quendix {

class SqliteConnection;
class SqliteStatement;
class UpdateTransaction;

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

    // Why the update transaction did not take a statement: the reason as a log shows it, e.g.
    // "database is locked (5)", and SQLite's extended result code (0 for a refusal of ours).
    struct UpdateRejection {
        QString reason;
        int resultCode = 0;
        // The file, its journal or its folder cannot be written on this computer (access
        // rights, a read-only or full disk): no statement is at fault.
        [[nodiscard]] bool unwritable() const;
    };
    // The update run's write transaction (see update_transaction.h): opened by the first
    // statement, each statement in a savepoint of its own. No value when the statement ran;
    // otherwise why it was refused, failed or the transaction could not be opened. Logs
    // nothing itself. Meanwhile execute_sql is not for this object: it would commit the open
    // transaction.
    std::optional<UpdateRejection> run_update_sql(const QString& sql);
    // Opens the update transaction ahead of the first statement, holding the lock its commit
    // needs. InUse: another connection held the file beyond the busy timeout; Failed: any
    // other reason (`failure` says which), which the statements then meet as well.
    enum class UpdateLock { Held, InUse, Failed };
    UpdateLock lock_for_update(QString* failure = nullptr);
    bool has_update_transaction();
    // Sets `marker` and commits; false (transaction rolled back) on any failure, and then
    // `failure` (if given) says why, e.g. "disk I/O error (10)". Logs nothing itself.
    bool commit_update_transaction(std::int32_t marker, QString* failure = nullptr);
    void rollback_update_transaction();
    // The marker of the last committed update; no value without a connection.
    std::optional<std::int32_t> update_marker();

    // Relative to the working directory.
    const QString& dbpath() const { return dbPath; }

protected:
    // The sink is not owned and may be null. A statement waits up to `busyTimeout` for a file
    // that another connection has locked.
    Database(QString path, LogSink* log_object, std::chrono::milliseconds busyTimeout);

    bool connect_db();

    // The connection through which one operation runs its statements; null (after logging)
    // when there is none: never opened, closed, or used from a foreign thread.
    SqliteConnection* check_connection();

    // A statement of a fixed operation text, reused across calls. Throws when `cursor` is
    // null, so a missing connection takes the failure path.
    static SqliteStatement statement(SqliteConnection* cursor, std::string_view sql);

    // Runs an INSERT ... RETURNING id to its end; the id of the returned row, if any.
    static std::optional<std::int64_t> runReturningId(SqliteStatement& insert);

    // Logs `failure` (ERROR) and right after it, as ERROR too, what caused it: "Ursache: "
    // and SQLite's text with its result code, or the text of whatever else failed, so a sink
    // that keeps only errors still has the cause. A missing connection adds nothing; the
    // connection check has already said so.
    void logFailure(const QString& sender, const QString& failure,
                    const std::exception& cause) const;
    // The cause message of logFailure alone.
    void logCause(const QString& sender, const std::exception& cause) const;

    // Instead of connecting: logs `why` (ERROR), which the connection check repeats in place
    // of its own message, since there is no database that could have lost its connection.
    // The destructor then has nothing to close and says nothing.
    void refuseConnection(const QString& why);

    // One statement with its values bound in order; logs `success` (INFO) and returns true,
    // or logs the failure (see logFailure) and returns false. Defined in logged_statement.h.
    template <class... Values>
    bool runLogged(SqliteConnection* cursor, std::string_view sql, const QString& sender,
                   const QString& success, const QString& failure, const Values&... values);

    // As runLogged for an INSERT ... RETURNING id: the new id, or no value on failure.
    template <class... Values>
    std::optional<std::int64_t> insertLogged(SqliteConnection* cursor, std::string_view sql,
                                             const QString& sender, const QString& success,
                                             const QString& failure, const Values&... values);

private:
    enum class State { NotConnected, Open, Closed };

    QString dbPath;
    LogSink* logSink;
    std::chrono::milliseconds busyTimeout;
    std::thread::id ownerThread;
    // The update run's transaction on `connection` (declared after it: it ends first).
    void openUpdateTransaction(SqliteConnection& cursor);

    std::unique_ptr<SqliteConnection> connection;
    std::unique_ptr<UpdateTransaction> updateTransaction;
    State state = State::NotConnected;
    std::optional<QString> refusal;
};

}  // namespace quendix
