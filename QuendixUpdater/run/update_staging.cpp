#include <QuendixUpdater/run/update_staging.h>

#include <QuendixUpdater/release/release_fetcher.h>

#include <quendix/db/database.h>
#include <quendix/update/file_moves.h>
#include <quendix/update/file_sync.h>
#include <quendix/update/staging_record.h>
#include <quendix/update/update_log.h>

#include <QFile>

#include <chrono>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <system_error>
#include <thread>

namespace quendix {

namespace {

namespace fs = std::filesystem;

const fs::path installationRoot(".");
constexpr int completionAttempts = 3;
constexpr std::chrono::milliseconds completionPause{500};
const QString executableFileName = QStringLiteral("Quendix.exe");

bool isDirectory(const QString& path)
{
    std::error_code ignored;
    return fs::is_directory(pathFromText(path), ignored);
}

void removeStaged(const QString& target)
{
    removeFile(pathFromText(stagedPathFor(target)));
}

// Recorded before it is created: a start without a journal removes it then, and nothing else.
bool recordStaged(const QString& target)
{
    return recordStagedFile(installationRoot, stagedPathFor(target));
}

// Checked right before the staged file is created: a folder swapped for a link to elsewhere
// since the command file was read must not receive it.
bool stagesInside(const QString& target)
{
    if (isInsideInstallation(installationRoot, target))
        return true;
    writeUpdateLogLine(QStringLiteral("update error: ") + printableLogPath(target) +
                       QStringLiteral(" leads outside the installation"));
    return false;
}

// The new file keeps the old one's permission bits (an executable stays runnable); a fresh
// executable is runnable by everyone, as an installer would make it.
bool takePermissions(const QString& target)
{
    const fs::path staged = pathFromText(stagedPathFor(target));
    std::error_code error;
    const fs::file_status old = fs::status(pathFromText(target), error);
    if (fs::is_regular_file(old))
        fs::permissions(staged, old.permissions(), error);
    else if (target == executableFileName)
        fs::permissions(staged,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        error);
    else
        error.clear();
    if (!error)
        return true;
    writeUpdateLogLine(QStringLiteral("update error: cannot set the permissions of ") +
                       textFromPath(staged) + QStringLiteral(": ") +
                       QString::fromLocal8Bit(error.message()));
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
    if (!stagesInside(target) || !recordScratch(target) || !produce(stagedPathFor(target)))
        return false;
    // A folder swapped for a link while the body arrived sent the file elsewhere: it goes,
    // and the commit, which checks again before each rename, never sees it.
    if (!stagesInside(target) || isDirectory(target) || !takePermissions(target)) {
        removeStaged(target);
        return false;
    }
    staged.push_back(target);
    return true;
}

bool UpdateStaging::stageContent(const QString& target, QByteArrayView content)
{
    const QString path = stagedPathFor(target);
    if (isDirectory(target) || !stagesInside(target) || !recordScratch(target))
        return false;
    // Created fresh: whatever lies at the staged name, a planted link included, goes first.
    removeStaged(target);
    QFile file(path);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
                         file.write(content.data(), content.size()) == content.size();
    file.close();
    const bool kept = written && file.error() == QFileDevice::NoError;
    if (!kept || !syncFile(pathFromText(path)) || !takePermissions(target)) {
        writeUpdateLogLine(QStringLiteral("update error: cannot write ") + printableLogPath(path) +
                           QStringLiteral(": ") +
                           (kept ? QStringLiteral("sync failed") : file.errorString()));
        removeStaged(target);
        return false;
    }
    staged.push_back(target);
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

UpdateJournal UpdateStaging::journalFor(const QString& versionText, std::int32_t marker) const
{
    UpdateJournal journal{versionText, marker, staged, {}};
    for (const Enlisted& group : enlisted) {
        JournalDatabaseGroup& entry = journal.databases.emplace_back();
        entry.statements = group.statements;
        for (const Database* database : group.databases)
            entry.paths.push_back(database->path());
    }
    return journal;
}

bool UpdateStaging::journalFits(const QString& versionText) const
{
    return updateJournalBytes(journalFor(versionText, std::numeric_limits<std::int32_t>::max())) <=
           maxUpdateJournalBytes;
}

// Each database must hold the lock its commit needs before the first target moves aside, so
// that no commit can wait for another program once the installation is changing.
bool UpdateStaging::allDatabasesHeld() const
{
    for (const Enlisted& group : enlisted) {
        for (Database* database : group.databases) {
            if (!database->has_update_transaction()) {
                writeUpdateLogLine(QStringLiteral("update error: ") + database->path() +
                                   QStringLiteral(" is in use"));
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
bool UpdateStaging::completeWithinRun(const UpdateJournal& journal,
                                      const UpdateStepObserver& observer)
{
    for (int attempt = 0; attempt < completionAttempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(completionPause * attempt);
        if (completeUpdate(installationRoot, journal, observer))
            return true;
    }
    putBackTargetsLeftAside(installationRoot, journal);
    return false;
}

UpdateStaging::CommitResult UpdateStaging::commit(const QString& versionText,
                                                  const UpdateStepObserver& observer)
{
    if (!allDatabasesHeld())
        return CommitResult::InUse;
    const UpdateJournal journal = journalFor(versionText, chooseMarker());
    if (observer)
        observer(QStringLiteral("staged"));
    if (!writeUpdateJournal(installationRoot, journal))
        return CommitResult::NotStarted;
    if (observer)
        observer(QStringLiteral("journal written"));
    if (!moveTargetsAside(installationRoot, journal, observer)) {
        // Everything moved is back: without the journal the run never happened.
        if (removeUpdateJournal(installationRoot))
            return CommitResult::InUse;
        committed = true;
        return CommitResult::Unfinished;
    }
    committed = true;
    // A database that fails to commit here is rolled back and completed from the journal.
    for (const Enlisted& group : enlisted)
        for (Database* database : group.databases)
            if (database->commit_update_transaction(journal.marker) && observer)
                observer(QStringLiteral("database committed: ") + database->path());
    return completeWithinRun(journal, observer) ? CommitResult::Committed
                                                : CommitResult::Unfinished;
}

bool UpdateStaging::recordScratch(const QString& target)
{
    if (!recordStaged(target))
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
    for (const QString& target : staged)
        removeStaged(target);
    staged.clear();
    if (recorded)
        clearStagingRecord(installationRoot);
    recorded = false;
}

}  // namespace quendix
