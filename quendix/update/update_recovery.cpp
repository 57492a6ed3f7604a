#include <quendix/update/update_recovery.h>

#include <quendix/db/sqlite_connection.h>
#include <quendix/db/sqlite_error.h>
#include <quendix/db/sqlite_statement.h>
#include <quendix/db/update_transaction.h>
#include <quendix/update/file_moves.h>
#include <quendix/update/file_sync.h>
#include <quendix/update/staging_record.h>
#include <quendix/update/update_log.h>

#include <QStringList>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace quendix {

namespace {

namespace fs = std::filesystem;

void tell(const UpdateStepObserver& observer, const QString& step)
{
    if (observer)
        observer(step);
}

void logRecovery(const QString& text)
{
    writeUpdateLogLine(QStringLiteral("update recovery: ") + text);
}

// What an administrator can do about a journal that stays; until then every update run ends
// with 1000.
const QString adviceUnfinished = QStringLiteral(
    "what to do: remove the cause named above (close Quendix, free disk space, grant write "
    "access) and start the updater or Quendix again, which completes the update; do not delete "
    "update.journal, or the installation keeps parts of two releases");
const QString adviceUnreadable = QStringLiteral(
    "what to do: make update.journal readable again (access rights; a journal of another "
    "format needs the updater that wrote it), or restore the installation folder from a backup "
    "made before that update; do not delete update.journal alone, or the installation may keep "
    "parts of two releases");

QString reason(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message());
}

bool isRegularFile(const fs::path& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

bool entryExists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

bool isFolder(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

// Each statement under the same checks as in the run (one statement, no transaction control,
// none of the refused PRAGMAs): a journal is outside input as much as a command file.
void runStatements(SqliteConnection& connection, const std::vector<QString>& statements)
{
    for (const QString& statement : statements) {
        const QByteArray utf8 = statement.toUtf8();
        if (const std::optional<std::string> failure = runReleaseStatement(
                connection,
                std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))))
            throw SqliteError(*failure);
    }
}

// All statements succeeded in the run on the same content, so they succeed again here. The
// file is opened only if it exists: a recovery never creates a database.
bool applyAgain(const fs::path& database, const JournalDatabaseGroup& group, std::int32_t marker)
{
    try {
        SqliteConnection connection(textFromPath(database), defaultBusyTimeout,
                                    SqliteConnection::Missing::Fail);
        if (readUpdateMarker(connection) == marker)
            return true;
        beginUpdateTransaction(connection);
        try {
            runStatements(connection, group.statements);
        } catch (const SqliteError&) {
            rollbackUpdateTransaction(connection);
            throw;
        }
        commitUpdateTransaction(connection, marker);
        return true;
    } catch (const SqliteError& failure) {
        logRecovery(textFromPath(database) + QStringLiteral(": ") +
                    QString::fromStdString(failure.cause()));
        return false;
    }
}

// Exactly the databases the run recorded when it wrote the journal, whatever the registry
// says now: a release may rename or drop registry rows in the same commit.
bool completeDatabases(const fs::path& root, const UpdateJournal& journal,
                       const UpdateStepObserver& observer)
{
    for (const JournalDatabaseGroup& group : journal.databases) {
        for (const QString& path : group.paths) {
            const fs::path database = root / pathFromText(path);
            if (!isRegularFile(database) || !isInsideInstallation(root, path)) {
                logRecovery(QStringLiteral("left alone: ") + printableLogPath(path) +
                            QStringLiteral(" (no database file)"));
                continue;
            }
            if (!applyAgain(database, group, journal.marker))
                return false;
            tell(observer, QStringLiteral("database complete: ") + path);
        }
    }
    return true;
}

// Why the journal's files cannot be acted on here and now; no value when none is refused.
// A folder is never a target, nor is a path whose folder leads outside the installation.
std::optional<QString> targetProblem(const fs::path& root, const UpdateJournal& journal)
{
    for (const QString& target : journal.files) {
        if (!isInsideInstallation(root, target))
            return printableLogPath(target) + QStringLiteral(" leads outside the installation");
        for (const QString& name : {target, stagedPathFor(target), asidePathFor(target)})
            if (isFolder(root / pathFromText(name)))
                return printableLogPath(name) + QStringLiteral(" is a folder");
    }
    return std::nullopt;
}

bool moveLogged(const fs::path& from, const fs::path& to, const QString& what)
{
    const std::error_code error = moveFile(from, to);
    if (!error)
        return true;
    writeUpdateLogLine(QStringLiteral("update error: cannot rename ") + textFromPath(from) +
                       QStringLiteral(" to ") + textFromPath(to) + QStringLiteral(": ") +
                       reason(error) + QStringLiteral(" (") + what + QStringLiteral(")"));
    return false;
}

// A staged file that is gone has replaced its target before.
bool replaceTarget(const fs::path& root, const QString& target, const UpdateStepObserver& observer)
{
    // Checked first and right before the renames: a folder swapped for a link to elsewhere
    // must neither receive a file nor pass for one already replaced.
    const fs::path staged = root / pathFromText(stagedPathFor(target));
    const bool inside = isInsideInstallation(root, target);
    if (inside && !entryExists(staged))
        return true;
    if (!inside || !isRegularFile(staged)) {
        writeUpdateLogLine(QStringLiteral("update error: ") + printableLogPath(target) +
                           QStringLiteral(" leads outside the installation"));
        return false;
    }
    const fs::path path = root / pathFromText(target);
    const fs::path aside = root / pathFromText(asidePathFor(target));
    if (entryExists(path) && !entryExists(aside) &&
        !moveLogged(path, aside, QStringLiteral("in use")))
        return false;
    if (!moveLogged(staged, path, QStringLiteral("new file")))
        return false;
    tell(observer, QStringLiteral("file replaced: ") + target);
    return true;
}

bool replaceTargets(const fs::path& root, const UpdateJournal& journal,
                    const UpdateStepObserver& observer)
{
    std::set<fs::path> directories;
    for (const QString& target : journal.files) {
        if (!replaceTarget(root, target, observer))
            return false;
        directories.insert((root / pathFromText(target)).parent_path());
    }
    // The renames must be on disk before the journal that redoes them goes.
    for (const fs::path& directory : directories) {
        if (!syncDirectory(directory)) {
            writeUpdateLogLine(QStringLiteral("update error: cannot sync ") +
                               textFromPath(directory));
            return false;
        }
    }
    return true;
}

// A side file that cannot go now (a running executable) is recorded before the journal
// goes, and goes at a later start.
void removeAsideFiles(const fs::path& root, const UpdateJournal& journal)
{
    for (const QString& target : journal.files)
        if (isInsideInstallation(root, target) &&
            removeFile(root / pathFromText(asidePathFor(target))))
            recordStagedFile(root, asidePathFor(target));
}

RecoveryOutcome recoverLocked(const fs::path& root, const UpdateStepObserver& observer)
{
    const JournalReading reading = readUpdateJournal(root);
    switch (reading.state) {
    case JournalState::Complete:
        if (!completeUpdate(root, reading.journal, observer)) {
            writeUpdateLogLine(QStringLiteral(
                "update error: the update recorded in update.journal cannot be completed"));
            putBackTargetsLeftAside(root, reading.journal);
            logRecovery(adviceUnfinished);
            return RecoveryOutcome::Failed;
        }
        break;
    case JournalState::Unreadable:
        // Databases may have committed already: deleting the journal or the staged files
        // would leave a mix for good, so nothing is touched until it can be read.
        logRecovery(QStringLiteral("update.journal cannot be read, nothing changed: ") +
                    reading.problem);
        logRecovery(adviceUnreadable);
        return RecoveryOutcome::Failed;
    case JournalState::Absent: break;
    }
    clearStagingRecord(root);
    return RecoveryOutcome::Consistent;
}

}  // namespace

bool moveTargetsAside(const fs::path& root, const UpdateJournal& journal,
                      const UpdateStepObserver& observer)
{
    std::vector<QString> moved;
    for (const QString& target : journal.files) {
        const fs::path path = root / pathFromText(target);
        if (!entryExists(path))
            continue;
        if (!isInsideInstallation(root, target) || isFolder(path) ||
            moveFile(path, root / pathFromText(asidePathFor(target)))) {
            writeUpdateLogLine(QStringLiteral("update error: ") + printableLogPath(target) +
                               QStringLiteral(" is in use"));
            for (const QString& back : moved)
                moveFile(root / pathFromText(asidePathFor(back)), root / pathFromText(back));
            return false;
        }
        moved.push_back(target);
        tell(observer, QStringLiteral("moved aside: ") + target);
    }
    return true;
}

bool completeUpdate(const fs::path& root, const UpdateJournal& journal,
                    const UpdateStepObserver& observer)
{
    if (const std::optional<QString> problem = targetProblem(root, journal)) {
        writeUpdateLogLine(QStringLiteral("update error: ") + *problem);
        return false;
    }
    if (!completeDatabases(root, journal, observer) || !replaceTargets(root, journal, observer))
        return false;
    removeAsideFiles(root, journal);
    if (!removeUpdateJournal(root)) {
        writeUpdateLogLine(QStringLiteral("update error: cannot remove update.journal"));
        return false;
    }
    tell(observer, QStringLiteral("journal removed"));
    clearStagingRecord(root);
    return true;
}

void putBackTargetsLeftAside(const fs::path& root, const UpdateJournal& journal)
{
    for (const QString& target : journal.files) {
        const fs::path path = root / pathFromText(target);
        const fs::path aside = root / pathFromText(asidePathFor(target));
        if (isInsideInstallation(root, target) && !entryExists(path) && isRegularFile(aside))
            moveLogged(aside, path, QStringLiteral("put back"));
    }
}

RecoveryOutcome recoverInterruptedUpdate(const fs::path& root, const UpdateStepObserver& observer)
{
    return recoverInterruptedUpdate(InstallationLock(root), observer);
}

// Busy only when another process holds the lock: a lock file that cannot be opened or
// locked at all (no permission, a folder or a link in its place) is a failure to report.
RecoveryOutcome recoverInterruptedUpdate(const InstallationLock& held,
                                         const UpdateStepObserver& observer)
{
    if (held.openError()) {
        logRecovery(QStringLiteral("cannot lock ") + QString::fromLatin1(installationLockFileName) +
                    QStringLiteral(": ") + reason(held.openError()));
        return RecoveryOutcome::Failed;
    }
    if (!held.held())
        return RecoveryOutcome::Busy;
    return recoverLocked(held.root(), observer);
}

}  // namespace quendix
