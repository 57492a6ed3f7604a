#include <QuendixUpdater/run/update_staging.h>

#include <QuendixUpdater/release/release_fetcher.h>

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

// The working directory; staged names in log lines are relative to it.
const fs::path installationRoot(".");
constexpr int completionAttempts = 3;
constexpr std::chrono::milliseconds completionPause{500};

// Checked right before the staged file is created: a folder swapped for a link to elsewhere
// since the command file was read must not receive it.
bool stagesInside(const StagedTarget& file)
{
    if (isInsideInstallation(installationRoot, file.target.path))
        return true;
    writePathErrorLine(file.target.relative, QStringLiteral("leads outside the installation"));
    return false;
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
bool isNoFolder(const StagedTarget& file)
{
    if (!isFolder(file.target.path))
        return true;
    writePathErrorLine(file.target.relative, QStringLiteral("is a folder"));
    return false;
}

// The new file keeps the old one's permission bits (an executable stays runnable); a fresh
// executable is runnable by everyone, as an installer would make it.
bool takePermissions(const StagedTarget& file)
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
        return true;
    writeFileErrorLine({QStringLiteral("set the permissions of"), file.staged.relative, error});
    return false;
}

}  // namespace

UpdateStaging::~UpdateStaging()
{
    if (!committed)
        discard();
}

FetchedFile UpdateStaging::stageDownload(const ReleaseFetcher& fetcher,
                                         const QString& repositoryPath, const QString& target,
                                         const std::function<void()>& onResponseBegun)
{
    FetchedFile fetched;
    fetched.staged = stageProduced(target, [&](const QString& stagedPath) {
        fetched = fetcher.fetchToStaged(repositoryPath, stagedPath, onResponseBegun);
        return fetched.staged;
    });
    return fetched;
}

bool UpdateStaging::stageProduced(const QString& target,
                                  const std::function<bool(const QString& stagedPath)>& produce)
{
    const StagedTarget file = stagedTarget(installationRoot, target);
    if (!isNoFolder(file) || !stagesInside(file) || !record(file) || !produce(file.staged.relative))
        return false;
    // A folder swapped for a link while the body arrived sent the file elsewhere: it goes,
    // and the commit, which checks again before each rename, never sees it.
    if (!stagesInside(file) || !isNoFolder(file) || !takePermissions(file) || !keep(file)) {
        removeFile(file.staged.path);
        return false;
    }
    return true;
}

// The staged file as it is now, checked, is what the commit expects to find.
bool UpdateStaging::keep(const StagedTarget& file)
{
    const std::optional<SizeAndWriteTime> stamp = sizeAndWriteTime(file.staged.path);
    if (!stamp) {
        writePathErrorLine(file.staged.relative, QStringLiteral("cannot be read back"));
        return false;
    }
    staged.push_back({file, stamp->first, stamp->second});
    return true;
}

// What each staged file holds, for the journal, once its size and time of writing show that
// nothing touched it since it was checked: one reading of each file, right before the commit.
std::optional<std::vector<JournalFile>> UpdateStaging::unchangedContents() const
{
    std::vector<JournalFile> files;
    for (const StagedFile& file : staged) {
        std::optional<FileFingerprint> content;
        if (sizeAndWriteTime(file.names.staged.path) == SizeAndWriteTime{file.size, file.written})
            content = fingerprintOf(file.names.staged.path);
        if (!content || content->size != file.size) {
            writeStagedFileLine(file.names.staged.relative, !entryExists(file.names.staged.path));
            return std::nullopt;
        }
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

bool UpdateStaging::stageContent(const QString& target, QByteArrayView content)
{
    const StagedTarget file = stagedTarget(installationRoot, target);
    if (!isNoFolder(file) || !stagesInside(file) || !record(file))
        return false;
    if (const std::error_code error = writeFreshSynced(
            file.staged.path,
            std::string_view(content.data(), static_cast<std::size_t>(content.size())))) {
        writeFileErrorLine({QStringLiteral("write"), file.staged.relative, error});
        removeFile(file.staged.path);
        return false;
    }
    if (!takePermissions(file) || !keep(file)) {
        removeFile(file.staged.path);
        return false;
    }
    return true;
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
// that no commit can wait for another program once the installation is changing.
bool UpdateStaging::allDatabasesHeld() const
{
    for (const Enlisted& group : enlisted) {
        for (Database* database : group.databases) {
            if (!database->has_update_transaction()) {
                writePathErrorLine(database->dbpath(), QStringLiteral("is in use"));
                return false;
            }
        }
    }
    return true;
}

// Once the targets have moved aside the release is decided: a step that fails now (a file
// held a moment by a virus scanner, a database the disk refused) is tried again a few times
// before the run gives up, and then the old executable and version go back in place so that
// the installation still starts; its next recovery completes the journal.
bool UpdateStaging::completeWithinRun(const ResolvedJournal& journal,
                                      const UpdateStepObserver& observer)
{
    for (int attempt = 0; attempt < completionAttempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(completionPause * attempt);
        if (completeUpdate(journal, observer) && cleanUpAfterUpdate(journal, observer))
            return true;
    }
    putBackTargetsLeftAside(journal);
    return false;
}

// A database that fails to commit here is rolled back and completed from the journal.
void UpdateStaging::commitDatabases(std::int32_t marker, const UpdateStepObserver& observer)
{
    for (const Enlisted& group : enlisted) {
        for (Database* database : group.databases) {
            QString failure;
            if (!database->commit_update_transaction(marker, &failure))
                writeFileErrorLine(QStringLiteral("commit"), database->dbpath(), failure);
            else if (observer)
                observer(QStringLiteral("database committed: ") + database->dbpath());
        }
    }
}

UpdateStaging::CommitResult UpdateStaging::commit(const QString& versionText,
                                                  const UpdateStepObserver& observer)
{
    // Statements of control characters grow sixfold in the journal's JSON: a command file
    // within its cap could otherwise write a journal that no recovery reads. Sized with the
    // widest marker, the check holds for the one chosen once the databases are known held,
    // which reading a marker needs so that it never waits for another program.
    if (updateJournalBytes(journalFor(versionText, std::numeric_limits<std::int32_t>::max(),
                                      widestContents())) > maxUpdateJournalBytes) {
        writeUpdateLogLine(journalTooLargeLine());
        return CommitResult::TooLarge;
    }
    if (!allDatabasesHeld())
        return CommitResult::InUse;
    if (observer)
        observer(QStringLiteral("staged"));
    // A virus scanner may take a fresh executable away at any moment: what the commit puts in
    // place must be what the run checked, so the staged files are compared with it before the
    // first change and once more before the first database commits.
    std::optional<std::vector<JournalFile>> contents = unchangedContents();
    if (!contents)
        return CommitResult::StagedFileChanged;
    const ResolvedJournal journal = resolveJournal(
        installationRoot, journalFor(versionText, chooseMarker(), std::move(*contents)));
    if (const std::error_code error = writeUpdateJournal(installationRoot, journal.journal)) {
        writeUpdateLogLine(QStringLiteral("update error: could not write update.journal: ") +
                           errorText(error));
        return CommitResult::NotStarted;
    }
    if (observer)
        observer(QStringLiteral("journal written"));
    if (const AsideOutcome aside = moveTargetsAside(journal, observer);
        aside != AsideOutcome::AllMoved)
        return abandonBeforeDatabases(
            journal, aside == AsideOutcome::Held ? CommitResult::InUse : CommitResult::NotStarted);
    if (!stagedFilesIntact(journal, ContentCheck::Size)) {
        putBackTargetsLeftAside(journal);
        return abandonBeforeDatabases(journal, CommitResult::StagedFileChanged);
    }
    committed = true;
    commitDatabases(journal.journal.marker, observer);
    return completeWithinRun(journal, observer) ? CommitResult::Committed
                                                : CommitResult::Unfinished;
}

// Every target is back in place: without the journal the run never happened.
UpdateStaging::CommitResult UpdateStaging::abandonBeforeDatabases(const ResolvedJournal& journal,
                                                                  CommitResult result)
{
    const std::error_code error = removeUpdateJournal(journal.root);
    if (!error)
        return result;
    writeFileErrorLine(
        {QStringLiteral("remove"), QString::fromLatin1(updateJournalFileName), error});
    committed = true;
    return CommitResult::Unfinished;
}

bool UpdateStaging::recordScratch(const QString& target)
{
    return record(stagedTarget(installationRoot, target));
}

// Recorded before it is created: a start without a journal removes it then, and nothing else.
bool UpdateStaging::record(const StagedTarget& file)
{
    if (!recordStagedFile(installationRoot, file.staged.relative))
        return false;
    recorded = true;
    return true;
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
