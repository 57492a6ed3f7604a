#include <quendix/update/update_recovery.h>

#include <quendix/db/sqlite_connection.h>
#include <quendix/db/sqlite_error.h>
#include <quendix/db/sqlite_statement.h>
#include <quendix/db/update_transaction.h>
#include <quendix/update/file_moves.h>
#include <quendix/update/file_sync.h>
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

const QString registryPath = QStringLiteral("dbs/main_db.sql");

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

// The databases a recovery may touch: the registry and those of the school years it lists.
std::set<QString> registeredDatabases(const fs::path& root)
{
    std::set<QString> databases;
    const fs::path registry = root / pathFromText(registryPath);
    if (!isRegularFile(registry))
        return databases;
    try {
        SqliteConnection connection(textFromPath(registry));
        SqliteStatement ids(connection, "SELECT id FROM object");
        while (ids.step())
            databases.insert(QStringLiteral("dbs/") + ids.columnText(0) + QStringLiteral(".sql"));
        databases.insert(registryPath);
    } catch (const SqliteError& failure) {
        logRecovery(registryPath + QStringLiteral(": ") + QString::fromUtf8(failure.what()));
    }
    return databases;
}

void runStatements(SqliteConnection& connection, const std::vector<QString>& statements)
{
    for (const QString& statement : statements) {
        const QByteArray utf8 = statement.toUtf8();
        SqliteStatement(connection,
                        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())))
            .run();
    }
}

// All statements succeeded in the run on the same content, so they succeed again here.
bool applyAgain(const fs::path& database, const JournalDatabaseGroup& group, std::int32_t marker)
{
    try {
        SqliteConnection connection(textFromPath(database));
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
                    QString::fromUtf8(failure.what()));
        return false;
    }
}

bool completeDatabases(const fs::path& root, const UpdateJournal& journal,
                       const UpdateStepObserver& observer)
{
    const std::set<QString> registered = registeredDatabases(root);
    for (const JournalDatabaseGroup& group : journal.databases) {
        for (const QString& path : group.paths) {
            const fs::path database = root / pathFromText(path);
            if (!registered.contains(path) || !isRegularFile(database) ||
                !isInsideInstallation(root, path)) {
                logRecovery(QStringLiteral("left alone: ") + printableLogPath(path) +
                            QStringLiteral(" (no registered database)"));
                continue;
            }
            if (!applyAgain(database, group, journal.marker))
                return false;
            tell(observer, QStringLiteral("database complete: ") + path);
        }
    }
    return true;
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

// A side file that cannot go now (a running executable) goes at a later start.
void removeAsideFiles(const fs::path& root, const UpdateJournal& journal)
{
    for (const QString& target : journal.files)
        if (isInsideInstallation(root, target))
            removeFile(root / pathFromText(asidePathFor(target)));
}

bool endsWith(const fs::path& path, std::string_view suffix)
{
    const std::u8string name = path.filename().u8string();
    return name.size() > suffix.size() &&
           std::u8string_view(name).substr(name.size() - suffix.size()) ==
               std::u8string_view(reinterpret_cast<const char8_t*>(suffix.data()), suffix.size());
}

// What an interrupted staging left: staged files go; a side file goes when its target is
// there and is put back when it is not.
void removeLeftovers(const fs::path& root)
{
    std::error_code error;
    fs::recursive_directory_iterator entry(root, fs::directory_options::skip_permission_denied,
                                           error);
    std::vector<fs::path> staged;
    std::vector<fs::path> aside;
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        std::error_code ignored;
        if (!entry->is_regular_file(ignored) && !entry->is_symlink(ignored))
            continue;
        if (endsWith(entry->path(), stagedFileSuffix))
            staged.push_back(entry->path());
        else if (endsWith(entry->path(), asideFileSuffix))
            aside.push_back(entry->path());
    }
    for (const fs::path& path : staged)
        removeFile(path);
    for (const fs::path& path : aside) {
        fs::path target = path;
        target.replace_filename(path.filename().u8string().substr(
            0, path.filename().u8string().size() - std::string_view(asideFileSuffix).size()));
        if (entryExists(target))
            removeFile(path);
        else
            moveFile(path, target);
    }
}

RecoveryOutcome recoverLocked(const fs::path& root, const UpdateStepObserver& observer)
{
    const JournalReading reading = readUpdateJournal(root);
    switch (reading.state) {
    case JournalState::Complete:
        if (!completeUpdate(root, reading.journal, observer)) {
            writeUpdateLogLine(QStringLiteral(
                "update error: the update recorded in update.journal cannot be completed"));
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
    removeLeftovers(root);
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
        if (!isInsideInstallation(root, target) ||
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
    if (!completeDatabases(root, journal, observer) || !replaceTargets(root, journal, observer))
        return false;
    removeAsideFiles(root, journal);
    if (!removeUpdateJournal(root)) {
        writeUpdateLogLine(QStringLiteral("update error: cannot remove update.journal"));
        return false;
    }
    tell(observer, QStringLiteral("journal removed"));
    return true;
}

RecoveryOutcome recoverInterruptedUpdate(const fs::path& root, const UpdateStepObserver& observer)
{
    const InstallationLock lock(root);
    if (!lock.held())
        return RecoveryOutcome::Busy;
    return recoverLocked(root, observer);
}

RecoveryOutcome recoverInterruptedUpdate(const InstallationLock& held,
                                         const UpdateStepObserver& observer)
{
    if (!held.held())
        return RecoveryOutcome::Busy;
    return recoverLocked(held.root(), observer);
}

}  // namespace quendix
