#include <quendix/update/update_commit.h>

#include <quendix/db/release_replay.h>
#include <quendix/update/file_fingerprint.h>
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

const QString leadsOutside = QStringLiteral("leads outside the installation");
const QString removedProblem = QStringLiteral("was removed");
const QString isAFolder = QStringLiteral("is a folder");

void tell(const UpdateStepObserver& observer, const QString& step)
{
    if (observer)
        observer(step);
}

// What stopped a completion, kept for its one log line: a target that is refused, a database
// that could not be completed, or a rename or sync that failed.
struct CompletionFailure {
    enum class Kind { Refused, Database, File, StagedFile } kind;
    QString name;     // the refused target, the database file, or the staged file
    QString problem;  // why it is refused, what the database said, or what befell the file
    FileFailure file = {};
};

CompletionFailure refusalFailure(const QString& name, const QString& problem)
{
    return {CompletionFailure::Kind::Refused, name, problem};
}

CompletionFailure databaseFailure(const QString& file, const QString& problem)
{
    return {CompletionFailure::Kind::Database, file, problem};
}

CompletionFailure stagedFileFailure(const ResolvedTarget& file, const QString& problem)
{
    return {CompletionFailure::Kind::StagedFile, file.staged.relative, problem};
}

CompletionFailure fileStepFailure(FileFailure failure)
{
    return {CompletionFailure::Kind::File, {}, {}, std::move(failure)};
}

FileFailure renameFailure(const InstallationPath& from, const InstallationPath& to,
                          std::error_code error, const QString& purpose)
{
    return {QStringLiteral("rename"), from.text, error, to.text, purpose};
}

QString logFailure(const CompletionFailure& failure)
{
    switch (failure.kind) {
    case CompletionFailure::Kind::Refused: return writePathErrorLine(failure.name, failure.problem);
    case CompletionFailure::Kind::Database:
        return writeUpdateLogLine(QStringLiteral("update recovery: ") + failure.name +
                                  QStringLiteral(": ") + failure.problem);
    case CompletionFailure::Kind::File: return writeFileErrorLine(failure.file);
    case CompletionFailure::Kind::StagedFile:
        return writeStagedFileLine(failure.name, failure.problem == removedProblem);
    }
    return {};
}

// How a target stands before a completion acts on it.
enum class TargetState {
    Pending,        // its staged file waits to replace it
    Replaced,       // it holds the staged content already
    StagedRemoved,  // its staged file is gone, and it does not hold that content
    StagedChanged,  // its staged file is not what the run checked
};

// A staged file is weighed by its size, or its content too where another program had time to
// change it; a link or folder at its name is left to the confinement checks. Only a missing
// staged file costs reading the target, to tell a replaced one from one whose new content
// vanished.
TargetState targetState(const ResolvedTarget& file, ContentCheck check)
{
    if (entryExists(file.staged.path)) {
        if (!file.stagedContent || !isRegularFile(file.staged.path))
            return TargetState::Pending;
        const bool same = check == ContentCheck::Digest
                              ? fingerprintOf(file.staged.path) == file.stagedContent
                              : hasFingerprintSize(file.staged.path, *file.stagedContent);
        return same ? TargetState::Pending : TargetState::StagedChanged;
    }
    if (!entryExists(file.target.path))
        return TargetState::StagedRemoved;
    // An earlier updater's journal records no content: its renames are taken as done.
    if (!file.stagedContent || fingerprintOf(file.target.path) == file.stagedContent)
        return TargetState::Replaced;
    return TargetState::StagedRemoved;
}

std::optional<CompletionFailure> stagedFileProblem(const ResolvedTarget& file, ContentCheck check)
{
    switch (targetState(file, check)) {
    case TargetState::Pending:
    case TargetState::Replaced: return std::nullopt;
    case TargetState::StagedRemoved: return stagedFileFailure(file, removedProblem);
    case TargetState::StagedChanged: return stagedFileFailure(file, QStringLiteral("was changed"));
    }
    return std::nullopt;
}

// A target whose folder leads outside is left to the confinement's refusal, which touches
// nothing; nothing there may be read either.
std::optional<CompletionFailure> firstStagedFileProblem(const ResolvedJournal& resolved,
                                                        ContentCheck check)
{
    for (const ResolvedTarget& file : resolved.targets)
        if (isInsideInstallation(resolved.root, file.target.path))
            if (std::optional<CompletionFailure> problem = stagedFileProblem(file, check))
                return problem;
    return std::nullopt;
}

// What a completion finds right before it acts: why a target is refused, if one is, and which
// databases are there to complete.
struct CompletionPlan {
    std::optional<CompletionFailure> refusal;
    std::vector<bool> present;  // for each of the resolved databases
};

// A folder is never a target, nor is a path whose folder leads outside the installation; and
// no database is touched while a staged file is missing or of another size than checked.
CompletionPlan planCompletion(const ResolvedJournal& resolved)
{
    for (const ResolvedTarget& file : resolved.targets) {
        if (!isInsideInstallation(resolved.root, file.target.path))
            return {refusalFailure(file.target.relative, leadsOutside), {}};
        for (const InstallationPath* name : {&file.target, &file.staged, &file.aside})
            if (isFolder(name->path))
                return {refusalFailure(name->relative, isAFolder), {}};
    }
    if (std::optional<CompletionFailure> problem =
            firstStagedFileProblem(resolved, ContentCheck::Size))
        return {problem, {}};
    CompletionPlan plan;
    for (const ResolvedDatabase& database : resolved.databases)
        plan.present.push_back(isInsideInstallation(resolved.root, database.name.path) &&
                               isRegularFile(database.name.path));
    return plan;
}

// Exactly the databases the run recorded when it wrote the journal, whatever the registry
// says now: a release may rename or drop registry rows in the same commit. All statements
// succeeded in the run on the same content, so they succeed again here. A file is opened only
// if it exists: a recovery never creates a database.
std::optional<CompletionFailure> completeDatabases(const ResolvedJournal& resolved,
                                                   const std::vector<bool>& present,
                                                   const UpdateStepObserver& observer)
{
    for (std::size_t index = 0; index < resolved.databases.size(); ++index) {
        const InstallationPath& name = resolved.databases[index].name;
        if (!present[index]) {
            writeUpdateLogLine(QStringLiteral("update recovery: left alone: ") +
                               printableLogPath(name.relative) +
                               QStringLiteral(" (no database file)"));
            continue;
        }
        const JournalDatabaseGroup& group =
            resolved.journal.databases[resolved.databases[index].group];
        if (std::optional<QString> failure =
                replayReleaseStatements(name.text, group.statements, resolved.journal.marker))
            return databaseFailure(name.text, *failure);
        tell(observer, QStringLiteral("database complete: ") + name.relative);
    }
    return std::nullopt;
}

// A staged file that is gone has replaced its target before, if the target holds its content.
// Confinement is checked first and right before the renames: a folder swapped for a link to
// elsewhere must neither receive a file nor pass for one already replaced.
std::optional<CompletionFailure> replaceTarget(const fs::path& root, const ResolvedTarget& file,
                                               const UpdateStepObserver& observer)
{
    const bool inside = isInsideInstallation(root, file.target.path);
    if (inside && !entryExists(file.staged.path))
        return stagedFileProblem(file, ContentCheck::Size);
    if (!inside || !isRegularFile(file.staged.path))
        return refusalFailure(file.target.relative, leadsOutside);
    if (std::optional<CompletionFailure> problem = stagedFileProblem(file, ContentCheck::Size))
        return problem;
    if (entryExists(file.target.path) && !entryExists(file.aside.path))
        if (const std::error_code error = moveFile(file.target.path, file.aside.path))
            return fileStepFailure(
                renameFailure(file.target, file.aside, error, QStringLiteral("in use")));
    if (const std::error_code error = moveFile(file.staged.path, file.target.path))
        return fileStepFailure(
            renameFailure(file.staged, file.target, error, QStringLiteral("new file")));
    tell(observer, QStringLiteral("file replaced: ") + file.target.relative);
    return std::nullopt;
}

// The renames must be on disk before the journal that redoes them goes.
std::optional<CompletionFailure> replaceTargets(const ResolvedJournal& resolved,
                                                const UpdateStepObserver& observer)
{
    std::set<fs::path> directories;
    for (const ResolvedTarget& file : resolved.targets) {
        if (std::optional<CompletionFailure> failure = replaceTarget(resolved.root, file, observer))
            return failure;
        directories.insert(file.target.path.parent_path());
    }
    for (const fs::path& directory : directories)
        if (const std::error_code error = syncDirectory(directory))
            return fileStepFailure({QStringLiteral("sync"), textFromPath(directory), error});
    return std::nullopt;
}

// A target moved aside, not there to move, or refused with the reason.
struct AsideMove {
    bool moved = false;
    QString refusal;  // empty unless refused
    bool held = false;
};

AsideMove moveAside(const fs::path& root, const StagedTarget& file)
{
    if (!entryExists(file.target.path))
        return {};
    if (!isInsideInstallation(root, file.target.path))
        return {false, leadsOutside};
    if (isFolder(file.target.path))
        return {false, isAFolder};
    const std::error_code error = moveFile(file.target.path, file.aside.path);
    if (!error)
        return {true, {}};
    if (isInUseRefusal(error))
        return {false, QStringLiteral("is in use"), true};
    return {false, QStringLiteral("cannot be moved aside: ") + errorText(error)};
}

}  // namespace

QString writeStagedFileLine(const QString& staged, bool removed)
{
    return writePathErrorLine(staged,
                              (removed ? removedProblem : QStringLiteral("was changed")) +
                                  QStringLiteral(" by another program (a virus scanner?) after "
                                                 "the update checked it; exclude the "
                                                 "installation folder from scanning, then start "
                                                 "again"));
}

ResolvedJournal resolveJournal(const fs::path& root, UpdateJournal journal)
{
    ResolvedJournal resolved{root, std::move(journal), {}, {}};
    for (const JournalFile& file : resolved.journal.files)
        resolved.targets.push_back({stagedTarget(root, file.path), file.staged});
    for (std::size_t group = 0; group < resolved.journal.databases.size(); ++group)
        for (const QString& path : resolved.journal.databases[group].paths)
            resolved.databases.push_back({installationPath(root, path), group});
    return resolved;
}

AsideResult moveTargetsAside(const ResolvedJournal& resolved, const UpdateStepObserver& observer)
{
    std::vector<const StagedTarget*> moved;
    for (const ResolvedTarget& file : resolved.targets) {
        const AsideMove move = moveAside(resolved.root, file);
        if (!move.refusal.isEmpty()) {
            QString line = writePathErrorLine(file.target.relative, move.refusal);
            for (const StagedTarget* back : moved)
                if (const std::error_code error = moveFile(back->aside.path, back->target.path))
                    writeFileErrorLine(renameFailure(back->aside, back->target, error,
                                                     QStringLiteral("put back")));
            return {move.held ? AsideOutcome::Held : AsideOutcome::Refused, std::move(line)};
        }
        if (move.moved) {
            moved.push_back(&file);
            tell(observer, QStringLiteral("moved aside: ") + file.target.relative);
        }
    }
    return {};
}

FileStepResult stagedFilesIntact(const ResolvedJournal& resolved, ContentCheck check)
{
    if (const std::optional<CompletionFailure> problem = firstStagedFileProblem(resolved, check))
        return {logFailure(*problem)};
    return {};
}

// Nothing took effect while no database carries the marker (one that cannot be read might)
// and no target holds its new content; SQLite's own journal has undone every transaction
// that never committed.
bool undoUntouchedCommit(const ResolvedJournal& resolved)
{
    for (const ResolvedTarget& file : resolved.targets)
        if (targetState(file, ContentCheck::Size) == TargetState::Replaced)
            return false;
    for (const ResolvedDatabase& database : resolved.databases)
        if (isRegularFile(database.name.path) &&
            carriesUpdateMarker(database.name.text, resolved.journal.marker) != false)
            return false;
    putBackTargetsLeftAside(resolved);
    for (const ResolvedTarget& file : resolved.targets)
        if (isInsideInstallation(resolved.root, file.staged.path))
            removeFile(file.staged.path);
    if (const std::error_code error = removeUpdateJournal(resolved.root)) {
        writeFileErrorLine(
            {QStringLiteral("remove"), QString::fromLatin1(updateJournalFileName), error});
        return false;
    }
    writeFileErrorLines(clearStagingRecord(resolved.root));
    return true;
}

FileStepResult completeUpdate(const ResolvedJournal& resolved, const UpdateStepObserver& observer)
{
    const CompletionPlan plan = planCompletion(resolved);
    std::optional<CompletionFailure> failure = plan.refusal;
    if (!failure)
        failure = completeDatabases(resolved, plan.present, observer);
    if (!failure)
        failure = replaceTargets(resolved, observer);
    if (failure)
        return {logFailure(*failure)};
    return {};
}

// A side file that cannot go now (a running executable) is recorded before the journal goes,
// and goes at a later start.
FileStepResult cleanUpAfterUpdate(const ResolvedJournal& resolved,
                                  const UpdateStepObserver& observer)
{
    // A side file whose target is missing is the only copy left: it stays.
    for (const ResolvedTarget& file : resolved.targets)
        if (isInsideInstallation(resolved.root, file.target.path) &&
            entryExists(file.target.path) && removeFile(file.aside.path))
            recordStagedFile(resolved.root, file.aside.relative);
    if (const std::error_code error = removeUpdateJournal(resolved.root))
        return {writeFileErrorLine(
            {QStringLiteral("remove"), QString::fromLatin1(updateJournalFileName), error})};
    tell(observer, QStringLiteral("journal removed"));
    writeFileErrorLines(clearStagingRecord(resolved.root));
    return {};
}

void putBackTargetsLeftAside(const ResolvedJournal& resolved)
{
    for (const ResolvedTarget& file : resolved.targets)
        if (isInsideInstallation(resolved.root, file.target.path) &&
            !entryExists(file.target.path) && isRegularFile(file.aside.path))
            if (const std::error_code error = moveFile(file.aside.path, file.target.path))
                writeFileErrorLine(
                    renameFailure(file.aside, file.target, error, QStringLiteral("put back")));
}

}  // namespace quendix
