#pragma once
// The journal of an update run's commit: "update.journal" in the installation root, written
// atomically before the first target moves aside and the first database commits, and removed
// once every change is in place. While it exists, the commit is decided and a start finishes
// it (see update_recovery.h). Every path in it is relative to the installation root, so an
// installation reached under another drive letter or share name reads it the same.

#include <quendix/update/file_fingerprint.h>
#include <quendix/update/staged_paths.h>

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace quendix {

// Larger journals are taken as unreadable rather than read into memory.
inline constexpr std::int64_t maxUpdateJournalBytes = 16 * 1024 * 1024;

// Databases that received the same statements, all of which succeeded in the run.
struct JournalDatabaseGroup {
    std::vector<QString> paths;  // "dbs/<name>.sql"
    std::vector<QString> statements;

    friend bool operator==(const JournalDatabaseGroup&, const JournalDatabaseGroup&) = default;
};

// A target of the commit and what its staged file held when the run checked it. Journals of
// earlier updaters record no content: their staged files are taken as they are.
struct JournalFile {
    JournalFile(QString path, std::optional<FileFingerprint> staged = std::nullopt)
        : path(std::move(path)), staged(std::move(staged))
    {
    }

    QString path;  // "/" separated
    std::optional<FileFingerprint> staged;

    friend bool operator==(const JournalFile&, const JournalFile&) = default;
};

struct UpdateJournal {
    QString version;          // the release's version text
    std::int32_t marker = 0;  // what each committed database carries as user_version
    // The targets, "/" separated, in the order they are replaced, "version" last. Each one's
    // new content waits at stagedPathFor(target), its old one goes to asidePathFor(target).
    std::vector<JournalFile> files;
    std::vector<JournalDatabaseGroup> databases;

    friend bool operator==(const UpdateJournal&, const UpdateJournal&) = default;
};

enum class JournalState { Absent, Unreadable, Complete };

struct JournalReading {
    JournalState state = JournalState::Absent;
    UpdateJournal journal;  // meaningful when Complete
    QString problem;        // why it is Unreadable, for the error log
};

// Unreadable covers a journal that is no regular file (a FIFO, a device, a folder or a link,
// none of which is ever waited on), cannot be opened, is larger than maxUpdateJournalBytes,
// is cut short or malformed, has another format number, names a target that a run would not
// replace (anything but "Quendix.exe", "version" and plain relative paths that are none of
// the installation's own files, isOwnInstallationFile), or a database other than
// "dbs/main_db.sql" and "dbs/<id>.sql" for an id that isPlainSchoolYearId accepts.
JournalReading readUpdateJournal(const std::filesystem::path& root);

// The size of the journal as writeUpdateJournal would write it.
std::int64_t updateJournalBytes(const UpdateJournal& journal);
// "update error: update.journal would be larger than 16 MiB", for a journal over
// maxUpdateJournalBytes, which no recovery would read.
QString journalTooLargeLine();

// The temporary file that writeUpdateJournal renames into place.
std::filesystem::path updateJournalTemporary(const std::filesystem::path& root);

// Writes a temporary file, syncs it, renames it into place and syncs the directory: the
// journal is either wholly there or not at all. Why not (nothing left behind) on failure,
// also for a journal larger than readUpdateJournal reads (file_too_large, logged); clear on
// success.
std::error_code writeUpdateJournal(const std::filesystem::path& root, const UpdateJournal& journal);

// Removes the journal and syncs the directory; clear when it is gone for good.
std::error_code removeUpdateJournal(const std::filesystem::path& root);

}  // namespace quendix
