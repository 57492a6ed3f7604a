#pragma once
// Bringing an installation whose update was interrupted (killed, power lost) wholly to the
// old or wholly to the new release. The planning program and the update application call
// recoverInterruptedUpdate() at their start, before they open any database.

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
    Failed,      // the reason is in the error log; the journal stays for the next attempt
};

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
