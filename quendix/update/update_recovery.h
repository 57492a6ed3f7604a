#pragma once
// Bringing an installation whose update was interrupted (killed, power lost) wholly to the
// old or wholly to the new release. The planning program and the update application call
// recoverInterruptedUpdate(root) at their start, before they open any database.

#include <quendix/update/update_component.h>

#include <quendix/update/installation_lock.h>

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
    // update.journal stays: its update could not be completed or the journal read (the reason
    // is in the error log). The databases may hold part of the new release: the planning
    // program must not open them until a later start completes the update.
    Unfinished,
    Failed,  // the lock file cannot be opened or locked; the reason is in the error log
};

// Without a journal: deletes what the updater's staging left and recorded (staging_record.h),
// nothing else. With a complete journal: completes the update, or puts back what it left
// aside and is Unfinished. A staged file that another program removed or changed makes the
// update impossible to complete: if nothing of it has taken effect yet it is undone
// (Consistent), else Unfinished. With a journal that cannot be read, is no regular file or has
// an unknown format: changes nothing, logs why, and is Unfinished until it can be read.
// SQLite's own journal undoes every transaction that never committed when its database is next
// opened. Takes the installation lock for its duration; Busy only while another holds it,
// Failed (logged) when the lock file cannot be opened or locked at all, Unfinished then if a
// journal is there.
RecoveryOutcome recoverInterruptedUpdate(const std::filesystem::path& root,
                                         const UpdateStepObserver& observer = {});

// The same for an update run that already holds the installation lock.
RecoveryOutcome recoverInterruptedUpdate(const InstallationLock& held,
                                         const UpdateStepObserver& observer = {});

// A recovery's outcome and, unless it is Consistent or Busy, the error-log line that first
// named why: an update run reports it as its cause.
struct RecoveryReport {
    RecoveryOutcome outcome = RecoveryOutcome::Consistent;
    QString cause;
};
RecoveryReport recoverHeldInstallation(const InstallationLock& held,
                                       const UpdateStepObserver& observer = {});

}  // namespace quendix
