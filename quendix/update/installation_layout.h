#pragma once
// The names an installation is made of, relative to its root. Every part of the update and
// the update application takes them from here; nothing else of an installation is the
// update's own.

#include <quendix/update/update_component.h>

#include <array>

namespace quendix {

// The planning program and its release number ("version=<number>").
inline constexpr const char* executableFileName = "Quendix.exe";
inline constexpr const char* versionFileName = "version";
// A cheaper form of the planning program (a patch or the compressed file) waits under this
// name's staged name beside it until it is decoded.
inline constexpr const char* executableFormFileName = "Quendix.exe.form";

// The journal of an update run's commit (update_journal.h), and the temporary file that is
// renamed into its place once written: its name with the staged suffix below.
inline constexpr const char* updateJournalFileName = "update.journal";
inline constexpr const char* updateJournalTemporaryFileName = "update.journal.quendix-update";
// The lock files, never deleted (installation_lock.h): held by an update run or a recovery,
// and the planning program's in-use mark.
inline constexpr const char* installationLockFileName = "update.lock";
inline constexpr const char* inUseMarkFileName = "quendix.lock";
// The updater's record of the staged and side files it has made (staging_record.h).
inline constexpr const char* stagingRecordFileName = "update.staged";

// The folders of the databases and of the error log.
inline constexpr const char* databaseFolderName = "dbs";
inline constexpr const char* logFolderName = "logs";
// The registry; every school year's database is "dbs/<id>.sql".
inline constexpr const char* registryDatabasePath = "dbs/main_db.sql";
inline constexpr const char* databaseFileSuffix = ".sql";

// A file of the coming release is written beside its target under the target's name with
// this suffix; nothing of that name belongs to an installation otherwise.
inline constexpr const char* stagedFileSuffix = ".quendix-update";
// The commit renames each target it replaces to this side name first: Windows lets a running
// executable be renamed away, never replaced or deleted.
inline constexpr const char* asideFileSuffix = ".quendix-old";
// The longest file name whose staged and side names still fit the file systems' limit of 255
// bytes (Linux) or UTF-16 units (Windows); UTF-8 bytes bound both.
inline constexpr int maxStageableNameBytes = 255 - 15;

// Every name at the root that the update makes, replaces or holds itself. With the folders
// above and every staged or side name, no release file may name one (isOwnInstallationFile):
// the update would take the school's file for its own, or its own for the release's.
inline constexpr std::array ownRootFileNames{executableFileName,
                                             versionFileName,
                                             executableFormFileName,
                                             updateJournalFileName,
                                             updateJournalTemporaryFileName,
                                             installationLockFileName,
                                             inUseMarkFileName,
                                             stagingRecordFileName};

}  // namespace quendix
