#pragma once
// Bringing an installation whose update was interrupted (killed, power lost) wholly to the
// old or wholly to the new release. The planning program and the update application call
// recoverInterruptedUpdate() at their start, before they open any database.

#include <quendix/update/installation_lock.h>
#include <quendix/update/update_journal.h>

#include <QString>

#include <filesystem>
#include <functional>

namespace quendix {

// Told each step of a commit once it is done ("journal written", "moved aside: Quendix.exe",
// "database committed: dbs/x.sql", "file replaced: Quendix.exe", "journal removed", ...).
// Tests end the process there.
using UpdateStepObserver = std::function<void(const QString& step)>;

enum class RecoveryOutcome {
    Consistent,  // no update is left half done
    Busy,        // another process holds the installation lock; nothing was done
    Failed,      // the reason is in the error log; the journal stays for the next attempt
};

// Renames every existing target of `journal` to its side name, so that the commit can put
// the new files in place even where a target is held (a running executable). When one cannot
// be moved, everything moved is put back, one line "update error: <path> is in use" is
// logged, and the result is false.
bool moveTargetsAside(const std::filesystem::path& root, const UpdateJournal& journal,
                      const UpdateStepObserver& observer = {});

// Finishes the commit that `journal` records: every listed database whose marker differs
// gets its statements again in one transaction that sets the marker, every staged file that
// is still there replaces its target (which moves aside first), the side files are deleted
// where they can be, and the journal is removed. Safe to repeat after a crash at any point.
// False when a step failed, with the reason logged; the journal then stays. Only entries that
// stay inside `root` are acted on; a database is never created, and one of a school year that
// the registry does not list is left alone.
bool completeUpdate(const std::filesystem::path& root, const UpdateJournal& journal,
                    const UpdateStepObserver& observer = {});

// Without a journal: deletes what an interrupted staging left (staged files, and side files
// whose target is there; one whose target is missing is put back). With a complete journal:
// completes the update. With one that cannot be read or has an unknown format: changes
// nothing, logs why, and fails until it can be read. SQLite's own journal undoes every
// transaction that never committed when its database is next opened. Takes the
// installation lock for its duration.
RecoveryOutcome recoverInterruptedUpdate(const std::filesystem::path& root = ".",
                                         const UpdateStepObserver& observer = {});

// The same for an update run that already holds the installation lock.
RecoveryOutcome recoverInterruptedUpdate(const InstallationLock& held,
                                         const UpdateStepObserver& observer = {});

}  // namespace quendix
