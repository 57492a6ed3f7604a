/*
 * Brings one database file to the state that a recorded list of statements leads to, and reads its
 * update marker. The marker ties the two together: commit gets it along with the statements'
 * effects, and a later call that finds it skips the replay. Exceptions end here as a text or as no
 * value.
 */
#include <quendix/db/release_replay.h>

#include <quendix/db/sqlite_connection.h>
#include <quendix/db/sqlite_error.h>
#include <quendix/db/update_transaction.h>

#include <string>
#include <string_view>

namespace quendix {

namespace {

// Each statement runs under the same checks as in the run (one statement, no transaction
// control, none of the refused PRAGMAs): a journal is outside input as much as a command file.
std::optional<std::string> replay(const QString& path, const std::vector<QString>& statements,
                                  std::int32_t marker)
{
    SqliteConnection connection(path, defaultBusyTimeout, SqliteConnection::Missing::Fail);
    // Without this test a second replay would run a statement such as an INSERT twice.
    if (readUpdateMarker(connection) == marker)
        return std::nullopt;
    UpdateTransaction transaction(connection);
    for (const QString& statement : statements) {
        // The view passed below points into these bytes, so they need a name that outlives the
        // call.
        const QByteArray utf8 = statement.toUtf8();
        // A refused statement returns before commit, so the marker is not set.
        if (std::optional<StatementFailure> failure = runReleaseStatement(
                connection,
                std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))))
            return failure->text;
    }
    return transaction.commit(marker);
}

}  // namespace

std::optional<QString> replayReleaseStatements(const QString& path,
                                               const std::vector<QString>& statements,
                                               std::int32_t marker)
{
    try {
        if (const std::optional<std::string> failure = replay(path, statements, marker))
            return QString::fromStdString(*failure);
        return std::nullopt;
    } catch (const SqliteError& failure) {
        return QString::fromStdString(failure.cause());
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    }
}

std::optional<bool> carriesUpdateMarker(const QString& path, std::int32_t marker)
{
    try {
        SqliteConnection connection(path, defaultBusyTimeout, SqliteConnection::Missing::Fail);
        // False means that the marker was read and differs; a failed reading must not look like
        // that.
        return readUpdateMarker(connection) == marker;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace quendix
