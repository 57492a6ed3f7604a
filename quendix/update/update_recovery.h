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
// be moved (or is a folder), everything moved is put back, one line "update error: <path> is
// in use" is logged, and the result is false.
bool moveTargetsAside(const std::filesystem::path& root, const UpdateJournal& journal,
                      const UpdateStepObserver& observer = {});

// Finishes the commit that `journal` records: every listed database whose marker differs
// gets its statements again, under the run's statement checks, in one transaction that sets
// the marker; every staged file that is still there replaces its target (which moves aside
// first); the side files are deleted where they can be (the others recorded for a later
// start), and the journal is removed. Safe to repeat after a crash at any point. False when
// a step failed, with the reason logged; the journal then stays. Nothing is done when a
// target, its staged or its side name is a folder or leads outside `root`. Exactly the
// databases the journal lists are completed; a missing one is left alone, never created.
bool completeUpdate(const std::filesystem::path& root, const UpdateJournal& journal,
                    const UpdateStepObserver& observer = {});

// After a completion that failed: every target of `journal` that is missing while its side
// file is there gets the side file back, so that the installation keeps its executable and
// version file until the journal can be completed (which moves them aside again).
void putBackTargetsLeftAside(const std::filesystem::path& root, const UpdateJournal& journal);

// Without a journal: deletes what the updater's staging left and recorded (staging_record.h),
// nothing else. With a complete journal: completes the update, or puts back what it left
// aside and fails. With one that cannot be read, is no regular file or has an unknown
// format: changes nothing, logs why, and fails until it can be read. SQLite's own journal
// undoes every transaction that never committed when its database is next opened. Takes the
// installation lock for its duration; Busy only while another holds it, Failed (logged) when
// the lock file cannot be opened or locked at all.
RecoveryOutcome recoverInterruptedUpdate(const std::filesystem::path& root = ".",
                                         const UpdateStepObserver& observer = {});

// The same for an update run that already holds the installation lock.
RecoveryOutcome recoverInterruptedUpdate(const InstallationLock& held,
                                         const UpdateStepObserver& observer = {});

}  // namespace quendix
