#pragma once
// The journal of an update run's commit: "update.journal" in the installation root, written
// atomically before the first database commits and removed once every change is in place.
// While it exists, the commit is decided and a start finishes it (see update_recovery.h).

#include <quendix/update/staged_paths.h>

#include <QString>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quendix {

inline constexpr const char* updateJournalFileName = "update.journal";

struct StagedFile {
    QString staged;  // relative to the root, "/" separated
    QString target;

    friend bool operator==(const StagedFile&, const StagedFile&) = default;
};

// Databases that received the same statements, all of which succeeded in the run.
struct JournalDatabaseGroup {
    std::vector<QString> paths;  // relative to the root
    std::vector<QString> statements;

    friend bool operator==(const JournalDatabaseGroup&, const JournalDatabaseGroup&) = default;
};

struct UpdateJournal {
    QString version;                // the release's version text
    std::int32_t marker = 0;        // what each committed database carries as user_version
    std::vector<StagedFile> files;  // in the order they replace their targets; "version" last
    QString versionFileContent;
    std::vector<JournalDatabaseGroup> databases;

    friend bool operator==(const UpdateJournal&, const UpdateJournal&) = default;
};

enum class JournalState { Absent, Unreadable, Complete };

struct JournalReading {
    JournalState state = JournalState::Absent;
    UpdateJournal journal;  // meaningful when Complete
};

JournalReading readUpdateJournal(const std::filesystem::path& root);

// Writes a temporary file, syncs it, renames it into place and syncs the directory: the
// journal is either wholly there or not at all. False (nothing left behind) on failure.
bool writeUpdateJournal(const std::filesystem::path& root, const UpdateJournal& journal);

// Removes the journal and syncs the directory; true when it is gone.
bool removeUpdateJournal(const std::filesystem::path& root);

}  // namespace quendix
