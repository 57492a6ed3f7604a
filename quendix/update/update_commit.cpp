#include <quendix/update/update_commit.h>

#include <quendix/db/release_replay.h>
#include <quendix/update/file_moves.h>
#include <quendix/update/file_sync.h>
#include <quendix/update/staging_record.h>
#include <quendix/update/update_log.h>

#include <optional>
#include <set>
#include <system_error>
#include <utility>

namespace quendix {

namespace {

namespace fs = std::filesystem;

void tell(const UpdateStepObserver& observer, const QString& step)
{
    if (observer)
        observer(step);
}

void logError(const QString& text)
{
    writeUpdateLogLine(QStringLiteral("update error: ") + text);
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

// A path below the root as the journal would name it, for the log and the staging record.
QString relativeName(const ResolvedJournal& resolved, const fs::path& path)
{
    return textFromPath(path.lexically_relative(resolved.root));
}

bool isInside(const ResolvedJournal& resolved, const StagedTarget& target)
{
    return isInsideInstallation(resolved.root, target.relative);
}

// All statements succeeded in the run on the same content, so they succeed again here. The
// file is opened only if it exists: a recovery never creates a database.
bool applyAgain(const fs::path& database, const JournalDatabaseGroup& group, std::int32_t marker)
{
    const QString path = textFromPath(database);
    const std::optional<QString> failure = replayReleaseStatements(path, group.statements, marker);
    if (!failure)
        return true;
    writeUpdateLogLine(QStringLiteral("update recovery: ") + path + QStringLiteral(": ") +
                       *failure);
    return false;
}

// Exactly the databases the run recorded when it wrote the journal, whatever the registry
// says now: a release may rename or drop registry rows in the same commit.
bool completeDatabases(const ResolvedJournal& resolved, const UpdateStepObserver& observer)
{
    for (const JournalDatabaseGroup& group : resolved.journal.databases) {
        for (const QString& path : group.paths) {
            const fs::path database = resolved.root / pathFromText(path);
            if (!isRegularFile(database) || !isInsideInstallation(resolved.root, path)) {
                writeUpdateLogLine(QStringLiteral("update recovery: left alone: ") +
                                   printableLogPath(path) + QStringLiteral(" (no database file)"));
                continue;
            }
            if (!applyAgain(database, group, resolved.journal.marker))
                return false;
            tell(observer, QStringLiteral("database complete: ") + path);
        }
    }
    return true;
}

// Why the journal's files cannot be acted on here and now; no value when none is refused.
// A folder is never a target, nor is a path whose folder leads outside the installation.
std::optional<QString> targetProblem(const ResolvedJournal& resolved)
{
    for (const StagedTarget& target : resolved.targets) {
        if (!isInside(resolved, target))
            return printableLogPath(target.relative) +
                   QStringLiteral(" leads outside the installation");
        for (const fs::path& name : {target.target, target.staged, target.aside})
            if (isFolder(name))
                return printableLogPath(relativeName(resolved, name)) +
                       QStringLiteral(" is a folder");
    }
    return std::nullopt;
}

bool moveLogged(const fs::path& from, const fs::path& to, const QString& what)
{
    const std::error_code error = moveFile(from, to);
    if (!error)
        return true;
    logError(QStringLiteral("cannot rename ") + textFromPath(from) + QStringLiteral(" to ") +
             textFromPath(to) + QStringLiteral(": ") + errorText(error) + QStringLiteral(" (") +
             what + QStringLiteral(")"));
    return false;
}

// A staged file that is gone has replaced its target before.
bool replaceTarget(const ResolvedJournal& resolved, const StagedTarget& target,
                   const UpdateStepObserver& observer)
{
    // Checked first and right before the renames: a folder swapped for a link to elsewhere
    // must neither receive a file nor pass for one already replaced.
    const bool inside = isInside(resolved, target);
    if (inside && !entryExists(target.staged))
        return true;
    if (!inside || !isRegularFile(target.staged)) {
        logError(printableLogPath(target.relative) +
                 QStringLiteral(" leads outside the installation"));
        return false;
    }
    if (entryExists(target.target) && !entryExists(target.aside) &&
        !moveLogged(target.target, target.aside, QStringLiteral("in use")))
        return false;
    if (!moveLogged(target.staged, target.target, QStringLiteral("new file")))
        return false;
    tell(observer, QStringLiteral("file replaced: ") + target.relative);
    return true;
}

bool replaceTargets(const ResolvedJournal& resolved, const UpdateStepObserver& observer)
{
    std::set<fs::path> directories;
    for (const StagedTarget& target : resolved.targets) {
        if (!replaceTarget(resolved, target, observer))
            return false;
        directories.insert(target.target.parent_path());
    }
    // The renames must be on disk before the journal that redoes them goes.
    for (const fs::path& directory : directories) {
        if (const std::error_code error = syncDirectory(directory)) {
            logError(QStringLiteral("cannot sync ") + textFromPath(directory) +
                     QStringLiteral(": ") + errorText(error));
            return false;
        }
    }
    return true;
}

// A side file that cannot go now (a running executable) is recorded before the journal
// goes, and goes at a later start.
void removeAsideFiles(const ResolvedJournal& resolved)
{
    for (const StagedTarget& target : resolved.targets)
        if (isInside(resolved, target) && removeFile(target.aside))
            recordStagedFile(resolved.root, relativeName(resolved, target.aside));
}

// Why `target` could not move aside, after the last word of the log line's path; no value
// once it has.
std::optional<QString> moveAside(const ResolvedJournal& resolved, const StagedTarget& target)
{
    if (!isInside(resolved, target))
        return QStringLiteral(" leads outside the installation");
    if (isFolder(target.target))
        return QStringLiteral(" is a folder");
    const std::error_code error = moveFile(target.target, target.aside);
    if (!error)
        return std::nullopt;
    if (isInUseRefusal(error))
        return QStringLiteral(" is in use");
    return QStringLiteral(" cannot be moved aside: ") + errorText(error);
}

}  // namespace

ResolvedJournal resolveJournal(const fs::path& root, UpdateJournal journal)
{
    ResolvedJournal resolved{root, std::move(journal), {}};
    for (const QString& file : resolved.journal.files)
        resolved.targets.push_back(stagedTarget(root, file));
    return resolved;
}

bool moveTargetsAside(const ResolvedJournal& resolved, const UpdateStepObserver& observer)
{
    std::vector<const StagedTarget*> moved;
    for (const StagedTarget& target : resolved.targets) {
        if (!entryExists(target.target))
            continue;
        if (const std::optional<QString> refusal = moveAside(resolved, target)) {
            logError(printableLogPath(target.relative) + *refusal);
            for (const StagedTarget* back : moved)
                moveLogged(back->aside, back->target, QStringLiteral("put back"));
            return false;
        }
        moved.push_back(&target);
        tell(observer, QStringLiteral("moved aside: ") + target.relative);
    }
    return true;
}

bool completeUpdate(const ResolvedJournal& resolved, const UpdateStepObserver& observer)
{
    if (const std::optional<QString> problem = targetProblem(resolved)) {
        logError(*problem);
        return false;
    }
    if (!completeDatabases(resolved, observer) || !replaceTargets(resolved, observer))
        return false;
    removeAsideFiles(resolved);
    if (const std::error_code error = removeUpdateJournal(resolved.root)) {
        logError(QStringLiteral("cannot remove update.journal: ") + errorText(error));
        return false;
    }
    tell(observer, QStringLiteral("journal removed"));
    clearStagingRecord(resolved.root);
    return true;
}

void putBackTargetsLeftAside(const ResolvedJournal& resolved)
{
    for (const StagedTarget& target : resolved.targets)
        if (isInside(resolved, target) && !entryExists(target.target) &&
            isRegularFile(target.aside))
            moveLogged(target.aside, target.target, QStringLiteral("put back"));
}

}  // namespace quendix
