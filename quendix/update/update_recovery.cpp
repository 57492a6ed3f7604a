#include <quendix/update/update_recovery.h>

#include <quendix/update/file_sync.h>
#include <quendix/db/sqlite_connection.h>
#include <quendix/db/sqlite_statement.h>
#include <quendix/db/update_transaction.h>

#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace quendix {

namespace {

void tell(const UpdateStepObserver& observer, const QString& step)
{
    if (observer)
        observer(step);
}

QString qtPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(text.data()),
                             static_cast<qsizetype>(text.size()));
}

// All statements succeeded in the run on the same content, so they succeed again here.
bool applyAgain(const std::filesystem::path& database, const JournalDatabaseGroup& group,
                std::int32_t marker)
{
    try {
        SqliteConnection connection(qtPath(database));
        if (readUpdateMarker(connection) == marker)
            return true;
        beginUpdateTransaction(connection);
        try {
            for (const QString& statement : group.statements) {
                const QByteArray utf8 = statement.toUtf8();
                SqliteStatement(connection, std::string_view(utf8.constData(),
                                                             static_cast<std::size_t>(utf8.size())))
                    .run();
            }
        } catch (...) {
            rollbackUpdateTransaction(connection);
            throw;
        }
        commitUpdateTransaction(connection, marker);
        return true;
    } catch (...) {
        return false;
    }
}

bool completeDatabases(const std::filesystem::path& root, const UpdateJournal& journal,
                       const UpdateStepObserver& observer)
{
    for (const JournalDatabaseGroup& group : journal.databases) {
        for (const QString& path : group.paths) {
            if (!applyAgain(root / pathFromText(path), group, journal.marker))
                return false;
            tell(observer, QStringLiteral("database complete: ") + path);
        }
    }
    return true;
}

bool replaceTargets(const std::filesystem::path& root, const UpdateJournal& journal,
                    const UpdateStepObserver& observer)
{
    std::set<std::filesystem::path> directories;
    for (const StagedFile& file : journal.files) {
        const std::filesystem::path staged = root / pathFromText(file.staged);
        const std::filesystem::path target = root / pathFromText(file.target);
        std::error_code error;
        // A staged file that is gone has replaced its target before.
        if (std::filesystem::exists(staged, error)) {
            std::filesystem::rename(staged, target, error);
            if (error)
                return false;
            tell(observer, QStringLiteral("file replaced: ") + file.target);
        }
        directories.insert(target.parent_path());
    }
    // The renames must be on disk before the journal that redoes them goes.
    for (const std::filesystem::path& directory : directories)
        if (!syncDirectory(directory))
            return false;
    return true;
}

bool endsWithStagedSuffix(const std::filesystem::path& path)
{
    const std::u8string name = path.filename().u8string();
    const std::string_view suffix(stagedFileSuffix);
    return name.size() > suffix.size() &&
           std::u8string_view(name).substr(name.size() - suffix.size()) ==
               std::u8string_view(reinterpret_cast<const char8_t*>(suffix.data()), suffix.size());
}

}  // namespace

bool completeUpdate(const std::filesystem::path& root, const UpdateJournal& journal,
                    const UpdateStepObserver& observer)
{
    if (!completeDatabases(root, journal, observer) || !replaceTargets(root, journal, observer) ||
        !removeUpdateJournal(root))
        return false;
    tell(observer, QStringLiteral("journal removed"));
    return true;
}

void removeStagedFiles(const std::filesystem::path& root)
{
    std::error_code error;
    std::filesystem::recursive_directory_iterator entry(
        root, std::filesystem::directory_options::skip_permission_denied, error);
    for (; !error && entry != std::filesystem::recursive_directory_iterator();
         entry.increment(error)) {
        std::error_code ignored;
        if (entry->is_regular_file(ignored) && endsWithStagedSuffix(entry->path()))
            std::filesystem::remove(entry->path(), ignored);
    }
}

bool recoverInterruptedUpdate(const std::filesystem::path& root, const UpdateStepObserver& observer)
{
    const JournalReading reading = readUpdateJournal(root);
    switch (reading.state) {
    case JournalState::Complete:
        if (!completeUpdate(root, reading.journal, observer))
            return false;
        break;
    case JournalState::Unreadable:
        // Staged files first: without them the journal could never be completed anyway.
        removeStagedFiles(root);
        if (!removeUpdateJournal(root))
            return false;
        break;
    case JournalState::Absent: break;
    }
    removeStagedFiles(root);
    return true;
}

}  // namespace quendix
