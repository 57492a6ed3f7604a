#include <quendix/db/database.h>

#include <quendix/db/message_text.h>
#include <quendix/db/sqlite_error.h>
#include <quendix/db/update_transaction.h>

#include <exception>
#include <string>
#include <utility>

namespace quendix {

namespace {

const QString sender = QStringLiteral("Database");

}  // namespace

Database::Database(QString path, LogSink* log_object)
    : dbPath(std::move(path)), logSink(log_object), ownerThread(std::this_thread::get_id())
{
}

Database::~Database()
{
    if (check_connection()) {
        close_db();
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
        // A failing sink must not turn a finished operation into a failed one.
    }
}

bool Database::connect_db()
{
    try {
        connection.emplace(dbPath);
        state = State::Open;
        log(sender, messageText(u"Datenbank {0} verbunden", dbPath), LOGGING_TYPES::DEBUG);
        return true;
    } catch (...) {
        connection.reset();
        log(sender, messageText(u"Fehler beim Verbinden mit der Datenbank {0}", dbPath),
            LOGGING_TYPES::ERROR);
        return false;
    }
}

SqliteConnection* Database::check_connection()
{
    if (connection && std::this_thread::get_id() == ownerThread)
        return &*connection;
    log(sender, messageText(u"Fehler in Datenbank {0} - Verbindung abgebrochen", dbPath),
        LOGGING_TYPES::ERROR);
    return nullptr;
}

SqliteStatement Database::statement(SqliteConnection* cursor, std::string_view sql)
{
    if (!cursor)
        throw SqliteError("no connection");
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
    try {
        if (!cursor)
            throw SqliteError("no connection");
        // Free text is prepared afresh each time and never kept.
        const QByteArray utf8 = sql.toUtf8();
        SqliteStatement(*cursor,
                        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())))
            .run();
        cursor->commitOpenTransaction();
        return true;
    } catch (...) {
        if (cursor)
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
    connection.reset();
    state = State::Closed;
    log(sender, messageText(u"Datenbank {0} geschlossen", dbPath), LOGGING_TYPES::DEBUG);
}

bool Database::execute_update_sql(const QString& sql)
{
    lastUpdateFailure.clear();
    auto* cursor = check_connection();
    if (!cursor) {
        lastUpdateFailure = QStringLiteral("no connection");
        return false;
    }
    try {
        beginUpdateTransaction(*cursor);
    } catch (const std::exception& error) {
        // Locked beyond the wait: this statement is rejected, the next tries again.
        lastUpdateFailure = QString::fromUtf8(error.what());
        return false;
    }
    const QByteArray utf8 = sql.toUtf8();
    std::string failure;
    const bool ran = runReleaseStatement(
        *cursor, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
        &failure);
    if (!ran)
        lastUpdateFailure = QString::fromStdString(failure);
    return ran;
}

bool Database::has_update_transaction()
{
    return connection && std::this_thread::get_id() == ownerThread &&
           hasOpenTransaction(*connection);
}

bool Database::commit_update_transaction(std::int32_t marker)
{
    auto* cursor = check_connection();
    try {
        if (!cursor)
            return false;
        commitUpdateTransaction(*cursor, marker);
        return true;
    } catch (...) {
        return false;
    }
}

void Database::rollback_update_transaction()
{
    if (has_update_transaction())
        rollbackUpdateTransaction(*connection);
}

std::optional<std::int32_t> Database::update_marker()
{
    auto* cursor = check_connection();
    try {
        if (cursor)
            return readUpdateMarker(*cursor);
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace quendix
