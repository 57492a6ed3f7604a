#include <quendix/db/database.h>

#include <quendix/db/message_text.h>
#include <quendix/db/sqlite_connection.h>
#include <quendix/db/sqlite_error.h>
#include <quendix/db/sqlite_statement.h>
#include <quendix/db/update_transaction.h>

#include <sqlite3.h>

#include <exception>
#include <string>
#include <utility>

namespace quendix {

namespace {

const QString sender = QStringLiteral("Database");

QString causeText(const std::exception& cause)
{
    const auto* sqliteError = dynamic_cast<const SqliteError*>(&cause);
    return QString::fromStdString(sqliteError ? sqliteError->cause() : std::string(cause.what()));
}

Database::UpdateRejection rejectionFor(const std::exception& cause)
{
    const auto* sqliteError = dynamic_cast<const SqliteError*>(&cause);
    return {causeText(cause), sqliteError ? sqliteError->code() : 0};
}

}  // namespace

Database::Database(QString path, LogSink* log_object, std::chrono::milliseconds busyTimeout)
    : dbPath(std::move(path)),
      logSink(log_object),
      busyTimeout(busyTimeout),
      ownerThread(std::this_thread::get_id())
{
}

Database::~Database()
{
    if (refusal)
        return;
    if (check_connection()) {
        close_db();
        // English "Database" in a German line, as the planning program's log has always read.
        log(sender, messageText(u"Database {0} beendet", dbPath), LOGGING_TYPES::DEBUG);
    } else {
        log(sender,
            messageText(u"Fehler beim Schließen der Datenbank {0}. Datenbank nicht verbunden",
                        dbPath),
            LOGGING_TYPES::ERROR);
    }
    // A connection that a foreign thread could not close is released here all the same.
}

void Database::log(const QString& sender, const QString& message, LOGGING_TYPES mtype) const
{
    if (!logSink)
        return;
    try {
        logSink->add_message(sender, message, mtype);
    } catch (...) {
        // A failing sink must not turn a finished operation into a failed one, and the sink
        // is the only place the data store could say that it failed.
    }
}

void Database::logFailure(const QString& sender, const QString& failure,
                          const std::exception& cause) const
{
    log(sender, failure, LOGGING_TYPES::ERROR);
    logCause(sender, cause);
}

void Database::logCause(const QString& sender, const std::exception& cause) const
{
    if (!dynamic_cast<const NoConnectionError*>(&cause))
        log(sender, QStringLiteral("Ursache: ") + causeText(cause), LOGGING_TYPES::ERROR);
}

void Database::refuseConnection(const QString& why)
{
    refusal = why;
    log(sender, why, LOGGING_TYPES::ERROR);
}

bool Database::connect_db()
{
    try {
        connection = std::make_unique<SqliteConnection>(dbPath, busyTimeout);
        state = State::Open;
        log(sender, messageText(u"Datenbank {0} verbunden", dbPath), LOGGING_TYPES::DEBUG);
        return true;
    } catch (const std::exception& cause) {
        connection.reset();
        logFailure(sender, messageText(u"Fehler beim Verbinden mit der Datenbank {0}", dbPath),
                   cause);
        return false;
    }
}

SqliteConnection* Database::check_connection()
{
    if (connection && std::this_thread::get_id() == ownerThread)
        return connection.get();
    log(sender,
        refusal ? *refusal
                : messageText(u"Fehler in Datenbank {0} - Verbindung abgebrochen", dbPath),
        LOGGING_TYPES::ERROR);
    return nullptr;
}

SqliteStatement Database::statement(SqliteConnection* cursor, std::string_view sql)
{
    if (!cursor)
        throw NoConnectionError();
    return SqliteStatement::reused(*cursor, sql);
}

std::optional<std::int64_t> Database::runReturningId(SqliteStatement& insert)
{
    std::optional<std::int64_t> id;
    if (insert.step())
        id = insert.columnOptionalInt64(0);
    insert.run();  // finishing the statement commits it
    return id;
}

bool Database::execute_sql(const QString& sql)
{
    auto* cursor = check_connection();
    if (!cursor)
        return false;
    try {
        // Free text is prepared afresh each time and never kept.
        const QByteArray utf8 = sql.toUtf8();
        SqliteStatement(*cursor,
                        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())))
            .run();
        cursor->commitOpenTransaction();
        return true;
    } catch (const std::exception&) {
        // Logs nothing: the caller counts the false, and its statement text is its own.
        cursor->rollbackOpenTransaction();
        return false;
    }
}

void Database::close_db()
{
    if (state == State::NotConnected)
        return;
    if (std::this_thread::get_id() != ownerThread) {
        check_connection();  // refuses and logs, as every use from a foreign thread
        return;
    }
    updateTransaction.reset();
    connection.reset();
    state = State::Closed;
    log(sender, messageText(u"Datenbank {0} geschlossen", dbPath), LOGGING_TYPES::DEBUG);
}

bool Database::UpdateRejection::unwritable() const
{
    // The extended codes keep the primary one in their low byte.
    const int primary = resultCode & 0xff;
    return primary == SQLITE_READONLY || primary == SQLITE_IOERR || primary == SQLITE_FULL ||
           primary == SQLITE_CANTOPEN;
}

std::optional<Database::UpdateRejection> Database::run_update_sql(const QString& sql)
{
    auto* cursor = check_connection();
    if (!cursor)
        return rejectionFor(NoConnectionError());
    try {
        openUpdateTransaction(*cursor);
    } catch (const std::exception& cause) {
        // Locked beyond the wait: this statement is rejected, the next tries again.
        return rejectionFor(cause);
    }
    const QByteArray utf8 = sql.toUtf8();
    const std::optional<StatementFailure> failure = runReleaseStatement(
        *cursor, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    if (!failure)
        return std::nullopt;
    return UpdateRejection{QString::fromStdString(failure->text), failure->resultCode};
}

Database::UpdateLock Database::lock_for_update(QString* failure)
{
    auto* cursor = check_connection();
    try {
        if (!cursor)
            throw NoConnectionError();
        openUpdateTransaction(*cursor);
        return UpdateLock::Held;
    } catch (const std::exception& cause) {
        if (failure)
            *failure = causeText(cause);
        const auto* sqliteError = dynamic_cast<const SqliteError*>(&cause);
        const int primary = sqliteError ? (sqliteError->code() & 0xff) : 0;
        return primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? UpdateLock::InUse
                                                                  : UpdateLock::Failed;
    }
}

// A transaction that SQLite ended by itself (a full disk) is opened anew.
void Database::openUpdateTransaction(SqliteConnection& cursor)
{
    if (updateTransaction && hasOpenTransaction(cursor))
        return;
    updateTransaction.reset();
    updateTransaction = std::make_unique<UpdateTransaction>(cursor);
}

bool Database::has_update_transaction()
{
    return connection && std::this_thread::get_id() == ownerThread &&
           hasOpenTransaction(*connection);
}

bool Database::commit_update_transaction(std::int32_t marker, QString* failure)
{
    auto* cursor = check_connection();
    std::optional<std::string> why;
    if (!cursor)
        why = NoConnectionError().what();
    else if (!updateTransaction || !hasOpenTransaction(*cursor))
        why = "no update transaction";
    else
        why = updateTransaction->commit(marker);  // rolled back when it fails
    updateTransaction.reset();
    if (!why)
        return true;
    if (failure)
        *failure = QString::fromStdString(*why);
    return false;
}

void Database::rollback_update_transaction()
{
    if (connection && std::this_thread::get_id() == ownerThread)
        updateTransaction.reset();
}

std::optional<std::int32_t> Database::update_marker()
{
    auto* cursor = check_connection();
    if (!cursor)
        return std::nullopt;
    try {
        return readUpdateMarker(*cursor);
    } catch (const std::exception&) {
        return std::nullopt;  // unknown: the caller treats the database as not committed
    }
}

}  // namespace quendix
