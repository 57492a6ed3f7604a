#include <QuendixUpdater/run/update_staging.h>

#include <QuendixUpdater/release/release_fetcher.h>
#include <QuendixUpdater/run/transfer_failure.h>

#include <quendix/db/database.h>
#include <quendix/update/file_fingerprint.h>
#include <quendix/update/file_moves.h>
#include <quendix/update/file_sync.h>
#include <quendix/update/staging_record.h>
#include <quendix/update/update_log.h>

#include <chrono>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace quendix {

namespace {

namespace fs = std::filesystem;

constexpr int completionAttempts = 3;
constexpr std::chrono::milliseconds completionPause{500};

StepFailure cannotWrite(QString line)
{
    return {RunFailure::CannotWrite, std::move(line)};
}

// Checked right before the staged file is created: a folder swapped for a link to elsewhere
// since the command file was read must not receive it.
StepResult stagesInside(const fs::path& root, const StagedTarget& file)
{
    if (isInsideInstallation(root, file.target.path))
        return std::nullopt;
    return cannotWrite(
        writePathErrorLine(file.target.relative, QStringLiteral("leads outside the installation")));
}

using SizeAndWriteTime = std::pair<std::int64_t, fs::file_time_type>;

std::optional<SizeAndWriteTime> sizeAndWriteTime(const fs::path& file)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error || !isRegularFile(file))
        return std::nullopt;
    const fs::file_time_type written = fs::last_write_time(file, error);
    if (error)
        return std::nullopt;
    return SizeAndWriteTime{static_cast<std::int64_t>(size), written};
}

// Nothing replaces a folder: the file could never be put in place.
StepResult isNoFolder(const StagedTarget& file)
{
    if (!isFolder(file.target.path))
        return std::nullopt;
    return cannotWrite(writePathErrorLine(file.target.relative, QStringLiteral("is a folder")));
}

// The new file keeps the old one's permission bits (an executable stays runnable); a fresh
// executable is runnable by everyone, as an installer would make it.
StepResult takePermissions(const StagedTarget& file)
{
    std::error_code error;
    const fs::file_status old = fs::status(file.target.path, error);
    if (fs::is_regular_file(old))
        fs::permissions(file.staged.path, old.permissions(), error);
    else if (file.target.relative == QString::fromLatin1(executableFileName))
        fs::permissions(file.staged.path,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        error);
    else
        error.clear();
    if (!error)
        return std::nullopt;
    return cannotWrite(writeFileErrorLine(
        {QStringLiteral("set the permissions of"), file.staged.relative, error}));
}

}  // namespace

UpdateStaging::UpdateStaging(fs::path root) : installationRoot(std::move(root))
{
}

UpdateStaging::~UpdateStaging()
{
    if (!committed)
        discard();
}

StepResult UpdateStaging::stageDownload(const ReleaseFetcher& fetcher,
                                        const QString& repositoryPath, const QString& target,
                                        const std::function<void()>& onResponseBegun)
{
    return stageProduced(target, [&](const InstallationPath& stagedPath) -> StepResult {
        const FetchedFile fetched =
            fetcher.fetchToStaged(repositoryPath, stagedPath, onResponseBegun);
        if (fetched.staged)
            return std::nullopt;
        // Without a failed request or a refusal, the staged file could not be written.
        return logTransferFailure(fetched.failure, false)
            .value_or(cannotWrite(fetched.failure.fileProblem));
    });
}

StepResult UpdateStaging::stageProduced(
    const QString& target, const std::function<StepResult(const InstallationPath& staged)>& produce)
{
    const StagedTarget file = stagedTarget(installationRoot, target);
    StepResult failure = isNoFolder(file);
    if (!failure)
        failure = stagesInside(installationRoot, file);
    if (!failure)
        failure = record(file);
    if (!failure)
        failure = produce(file.staged);
    if (failure)
        return failure;
    // A folder swapped for a link while the body arrived sent the file elsewhere: it goes,
    // and the commit, which checks again before each rename, never sees it.
    failure = stagesInside(installationRoot, file);
    if (!failure)
        failure = isNoFolder(file);
    if (!failure)
        failure = takePermissions(file);
    if (!failure)
        failure = keep(file);
    if (failure)
        removeFile(file.staged.path);
    return failure;
}

// The staged file as it is now, checked, is what the commit expects to find.
StepResult UpdateStaging::keep(const StagedTarget& file)
{
    const std::optional<SizeAndWriteTime> stamp = sizeAndWriteTime(file.staged.path);
    if (!stamp)
        return cannotWrite(
            writePathErrorLine(file.staged.relative, QStringLiteral("cannot be read back")));
    staged.push_back({file, stamp->first, stamp->second});
    return std::nullopt;
}

// What each staged file holds, for the journal, once its size and time of writing show that
// nothing touched it since it was checked: one reading of each file, right before the commit.
std::variant<std::vector<JournalFile>, QString> UpdateStaging::unchangedContents() const
{
    std::vector<JournalFile> files;
    for (const StagedFile& file : staged) {
        std::optional<FileFingerprint> content;
        if (sizeAndWriteTime(file.names.staged.path) == SizeAndWriteTime{file.size, file.written})
            content = fingerprintOf(file.names.staged.path);
        if (!content || content->size != file.size)
            return writeStagedFileLine(file.names.staged.relative,
                                       !entryExists(file.names.staged.path));
        files.emplace_back(file.names.target.relative, std::move(content));
    }
    return files;
}

// The staged files with the widest contents the journal can record, to size it before they
// are read.
std::vector<JournalFile> UpdateStaging::widestContents() const
{
    std::vector<JournalFile> files;
    for (const StagedFile& file : staged)
        files.emplace_back(file.names.target.relative,
                           FileFingerprint{std::numeric_limits<std::int64_t>::max(),
                                           QByteArray(fingerprintDigestBytes, '\xff')});
    return files;
}

StepResult UpdateStaging::stageContent(const QString& target, QByteArrayView content)
{
    const StagedTarget file = stagedTarget(installationRoot, target);
    StepResult failure = isNoFolder(file);
    if (!failure)
        failure = stagesInside(installationRoot, file);
    if (!failure)
        failure = record(file);
    if (failure)
        return failure;
    if (const std::error_code error = writeFreshSynced(
            file.staged.path,
            std::string_view(content.data(), static_cast<std::size_t>(content.size())))) {
        failure =
            cannotWrite(writeFileErrorLine({QStringLiteral("write"), file.staged.relative, error}));
    }
    if (!failure)
        failure = takePermissions(file);
    if (!failure)
        failure = keep(file);
    if (failure)
        removeFile(file.staged.path);
    return failure;
}

void UpdateStaging::enlist(const std::vector<Database*>& databases,
                           const std::vector<QString>& statements)
{
    if (!databases.empty() && !statements.empty())
        enlisted.push_back({databases, statements});
}

std::int32_t UpdateStaging::chooseMarker() const
{
    std::set<std::int32_t> taken{0};
    for (const Enlisted& group : enlisted)
        for (Database* database : group.databases)
            if (const std::optional<std::int32_t> marker = database->update_marker())
                taken.insert(*marker);
    std::random_device source;
    std::uniform_int_distribution<std::int32_t> markers(1,
                                                        std::numeric_limits<std::int32_t>::max());
    std::int32_t marker = 0;
    while (taken.contains(marker))
        marker = markers(source);
    return marker;
}

UpdateJournal UpdateStaging::journalFor(const QString& versionText, std::int32_t marker,
                                        std::vector<JournalFile> files) const
{
    UpdateJournal journal{versionText, marker, std::move(files), {}};
    for (const Enlisted& group : enlisted) {
        JournalDatabaseGroup& entry = journal.databases.emplace_back();
        entry.statements = group.statements;
        for (const Database* database : group.databases)
            entry.paths.push_back(database->dbpath());
    }
    return journal;
}

// Each database must hold the lock its commit needs before the first target moves aside, so
// that no commit can wait for another program once the installation is changing. The line of
// the first one that does not.
std::optional<QString> UpdateStaging::databaseInUse() const
{
    for (const Enlisted& group : enlisted)
        for (Database* database : group.databases)
            if (!database->has_update_transaction())
                return writePathErrorLine(database->dbpath(), QStringLiteral("is in use"));
    return std::nullopt;
}

// Once the targets have moved aside the release is decided: a step that fails now (a file
// held a moment by a virus scanner, a database the disk refused) is tried again a few times
// before the run gives up, and then the old executable and version go back in place so that
// the installation still starts; its next recovery completes the journal.
// The first attempt's failure is the one returned: the later ones meet it again.
FileStepResult UpdateStaging::completeWithinRun(const ResolvedJournal& journal,
                                                const UpdateStepObserver& observer)
{
    FileStepResult first;
    for (int attempt = 0; attempt < completionAttempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(completionPause * attempt);
        FileStepResult result = completeUpdate(journal, observer);
        if (result.done())
            result = cleanUpAfterUpdate(journal, observer);
        if (result.done())
            return result;
        if (first.done())
            first = std::move(result);
    }
    putBackTargetsLeftAside(journal);
    return first;
}

// A database that fails to commit here is rolled back and completed from the journal; the
// first such line comes back, the cause should the completion fail too.
std::optional<QString> UpdateStaging::commitDatabases(std::int32_t marker,
                                                      const UpdateStepObserver& observer)
{
    std::optional<QString> first;
    for (const Enlisted& group : enlisted) {
        for (Database* database : group.databases) {
            QString failure;
            if (!database->commit_update_transaction(marker, &failure)) {
                QString line =
                    writeFileErrorLine(QStringLiteral("commit"), database->dbpath(), failure);
                if (!first)
                    first = std::move(line);
            } else if (observer) {
                observer(QStringLiteral("database committed: ") + database->dbpath());
            }
        }
    }
    return first;
}

StepResult UpdateStaging::CommitOutcome::failure() const
{
    switch (result) {
    case CommitResult::Committed: return std::nullopt;
    case CommitResult::TooLarge: return StepFailure{RunFailure::ReleaseFaulty, cause};
    case CommitResult::NotStarted: return StepFailure{RunFailure::CannotWrite, cause};
    case CommitResult::InUse: return StepFailure{RunFailure::FileInUse, cause};
    case CommitResult::StagedFileChanged: return StepFailure{RunFailure::StagedFileChanged, cause};
    case CommitResult::Unfinished: return StepFailure{RunFailure::CommitUnfinished, cause};
    }
    return StepFailure{RunFailure::Unexpected, cause};
}

UpdateStaging::CommitOutcome UpdateStaging::commit(const QString& versionText,
                                                   const UpdateStepObserver& observer)
{
    // Statements of control characters grow sixfold in the journal's JSON: a command file
    // within its cap could otherwise write a journal that no recovery reads. Sized with the
    // widest marker, the check holds for the one chosen once the databases are known held,
    // which reading a marker needs so that it never waits for another program.
    if (updateJournalBytes(journalFor(versionText, std::numeric_limits<std::int32_t>::max(),
                                      widestContents())) > maxUpdateJournalBytes) {
        return {CommitResult::TooLarge, writeUpdateLogLine(journalTooLargeLine())};
    }
    if (std::optional<QString> inUse = databaseInUse())
        return {CommitResult::InUse, std::move(*inUse)};
    if (observer)
        observer(QStringLiteral("staged"));
    // A virus scanner may take a fresh executable away at any moment: what the commit puts in
    // place must be what the run checked, so the staged files are compared with it before the
    // first change and once more before the first database commits.
    std::variant<std::vector<JournalFile>, QString> contents = unchangedContents();
    if (QString* changed = std::get_if<QString>(&contents))
        return {CommitResult::StagedFileChanged, std::move(*changed)};
    const ResolvedJournal journal = resolveJournal(
        installationRoot, journalFor(versionText, chooseMarker(),
                                     std::move(std::get<std::vector<JournalFile>>(contents))));
    if (const std::error_code error = writeUpdateJournal(installationRoot, journal.journal)) {
        return {
            CommitResult::NotStarted,
            writeUpdateLogLine(QStringLiteral("update error: could not write update.journal: ") +
                               errorText(error))};
    }
    if (observer)
        observer(QStringLiteral("journal written"));
    if (AsideResult aside = moveTargetsAside(journal, observer);
        aside.outcome != AsideOutcome::AllMoved)
        return abandonBeforeDatabases(
            journal,
            {aside.outcome == AsideOutcome::Held ? CommitResult::InUse : CommitResult::NotStarted,
             std::move(aside.failure)});
    if (FileStepResult intact = stagedFilesIntact(journal, ContentCheck::Size); !intact.done()) {
        putBackTargetsLeftAside(journal);
        return abandonBeforeDatabases(
            journal, {CommitResult::StagedFileChanged, std::move(*intact.failure)});
    }
    committed = true;
    const std::optional<QString> databaseFailure =
        commitDatabases(journal.journal.marker, observer);
    const FileStepResult completion = completeWithinRun(journal, observer);
    if (completion.done())
        return {CommitResult::Committed, {}};
    return {CommitResult::Unfinished, databaseFailure.value_or(*completion.failure)};
}

// Every target is back in place: without the journal the run never happened.
UpdateStaging::CommitOutcome UpdateStaging::abandonBeforeDatabases(const ResolvedJournal& journal,
                                                                   CommitOutcome outcome)
{
    const std::error_code error = removeUpdateJournal(journal.root);
    if (!error)
        return outcome;
    writeFileErrorLine(
        {QStringLiteral("remove"), QString::fromLatin1(updateJournalFileName), error});
    committed = true;
    return {CommitResult::Unfinished, std::move(outcome.cause)};
}

StepResult UpdateStaging::recordScratch(const QString& target)
{
    return record(stagedTarget(installationRoot, target));
}

// Recorded before it is created: a start without a journal removes it then, and nothing else.
StepResult UpdateStaging::record(const StagedTarget& file)
{
    FileStepResult recordedNow = recordStagedFile(installationRoot, file.staged.relative);
    if (!recordedNow.done())
        return cannotWrite(std::move(*recordedNow.failure));
    recorded = true;
    return std::nullopt;
}

void UpdateStaging::discard()
{
    for (const Enlisted& group : enlisted)
        for (Database* database : group.databases)
            database->rollback_update_transaction();
    enlisted.clear();
    for (const StagedFile& file : staged)
        removeFile(file.names.staged.path);
    staged.clear();
    if (recorded)
        writeFileErrorLines(clearStagingRecord(installationRoot));
    recorded = false;
}

}  // namespace quendix
