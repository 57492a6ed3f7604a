#include <QuendixUpdater/run/update_staging.h>

#include <QuendixUpdater/release/release_fetcher.h>

#include <quendix/db/database.h>
#include <quendix/update/file_sync.h>

#include <QFile>

#include <limits>
#include <optional>
#include <random>
#include <set>
#include <system_error>

namespace quendix {

namespace {

const std::filesystem::path installationRoot(".");

bool isDirectory(const QString& path)
{
    std::error_code ignored;
    return std::filesystem::is_directory(pathFromText(path), ignored);
}

void removeFile(const QString& path)
{
    std::error_code ignored;
    std::filesystem::remove(pathFromText(path), ignored);
}

}  // namespace

UpdateStaging::~UpdateStaging()
{
    if (!committed)
        discard();
}

bool UpdateStaging::stageDownload(const ReleaseFetcher& fetcher, const QString& repositoryPath,
                                  const QString& target,
                                  const std::function<void()>& onResponseBegun)
{
    const QString path = stagedPathFor(target);
    if (!fetcher.fetchToStaged(repositoryPath, path, onResponseBegun))
        return false;
    if (isDirectory(target)) {
        removeFile(path);
        return false;
    }
    staged.push_back({path, target});
    return true;
}

bool UpdateStaging::stageContent(const QString& target, QByteArrayView content)
{
    const QString path = stagedPathFor(target);
    if (isDirectory(target))
        return false;
    QFile file(path);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(content.data(), content.size()) == content.size();
    file.close();
    if (!written || file.error() != QFileDevice::NoError || !syncFile(pathFromText(path))) {
        removeFile(path);
        return false;
    }
    staged.push_back({path, target});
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

UpdateJournal UpdateStaging::journalFor(const QString& versionText,
                                        const QString& versionFileContent,
                                        std::int32_t marker) const
{
    UpdateJournal journal{versionText, marker, staged, versionFileContent, {}};
    for (const Enlisted& group : enlisted) {
        JournalDatabaseGroup& entry = journal.databases.emplace_back();
        entry.statements = group.statements;
        for (const Database* database : group.databases)
            entry.paths.push_back(database->path());
    }
    return journal;
}

UpdateStaging::CommitResult UpdateStaging::commit(const QString& versionText,
                                                  const QString& versionFileContent,
                                                  const UpdateStepObserver& observer)
{
    const UpdateJournal journal = journalFor(versionText, versionFileContent, chooseMarker());
    if (observer)
        observer(QStringLiteral("staged"));
    if (!writeUpdateJournal(installationRoot, journal))
        return CommitResult::NotStarted;
    committed = true;
    if (observer)
        observer(QStringLiteral("journal written"));
    // A database that fails to commit here is rolled back and completed from the journal.
    for (const Enlisted& group : enlisted)
        for (Database* database : group.databases)
            if (database->commit_update_transaction(journal.marker) && observer)
                observer(QStringLiteral("database committed: ") + database->path());
    return completeUpdate(installationRoot, journal, observer) ? CommitResult::Committed
                                                               : CommitResult::Unfinished;
}

void UpdateStaging::discard()
{
    for (const Enlisted& group : enlisted)
        for (Database* database : group.databases)
            database->rollback_update_transaction();
    enlisted.clear();
    for (const StagedFile& file : staged)
        removeFile(file.staged);
    staged.clear();
}

}  // namespace quendix
