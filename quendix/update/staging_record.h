#pragma once
// The updater's record of the staged and side files it has made: "update.staged" in the
// installation root, one path per line, relative to the root. A staged file is recorded
// (synced) before it is created, a side file that cannot be deleted before the journal goes,
// so that a start without a journal removes what the updater left and nothing else: a
// user's file that merely ends in ".quendix-update" or ".quendix-old" is never touched.

#include <quendix/update/installation_layout.h>
#include <quendix/update/update_log.h>

#include <QString>

#include <filesystem>
#include <vector>

namespace quendix {

// Appends `relative` (a staged or side name) and syncs the record; a failure (logged) when it
// cannot.
FileStepResult recordStagedFile(const std::filesystem::path& root, const QString& relative);

// Deletes every recorded staged file, and every recorded side file whose target is there (one
// whose target is missing goes back to it), and the journal's temporary file. The record
// keeps what could not go now (a running executable) and is removed once empty. Returns, for
// the log, what stays for another cause than a holder, and what the record itself could not
// have done to it.
std::vector<FileFailure> clearStagingRecord(const std::filesystem::path& root);

}  // namespace quendix
