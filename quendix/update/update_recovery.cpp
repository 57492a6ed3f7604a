#include <quendix/update/update_recovery.h>

#include <quendix/update/staging_record.h>
#include <quendix/update/update_commit.h>
#include <quendix/update/update_log.h>

#include <system_error>

namespace quendix {

namespace {

namespace fs = std::filesystem;

// What an administrator can do about a journal that stays; until then every update run ends
// with 1000.
const QString adviceUnfinished = QStringLiteral(
    "update recovery: what to do: remove the cause named above (close Quendix, free disk space, "
    "grant write access) and start the updater or Quendix again, which completes the update; do "
    "not delete update.journal, or the installation keeps parts of two releases");
const QString adviceUnreadable = QStringLiteral(
    "update recovery: what to do: make update.journal readable again (access rights; a journal "
    "of another format needs the updater that wrote it), or restore the installation folder from "
    "a backup made before that update; do not delete update.journal alone, or the installation "
    "may keep parts of two releases");

RecoveryOutcome recoverLocked(const fs::path& root, const UpdateStepObserver& observer)
{
    const JournalReading reading = readUpdateJournal(root);
    switch (reading.state) {
    case JournalState::Complete: {
        const ResolvedJournal resolved = resolveJournal(root, reading.journal);
        if (!completeUpdate(resolved, observer) || !cleanUpAfterUpdate(resolved, observer)) {
            writeUpdateLogLine(QStringLiteral(
                "update error: the update recorded in update.journal cannot be completed"));
            putBackTargetsLeftAside(resolved);
            writeUpdateLogLine(adviceUnfinished);
            return RecoveryOutcome::Failed;
        }
        // The clean-up cleared the staging record: a second pass would only fail, and log,
        // again for a side file still held.
        return RecoveryOutcome::Consistent;
    }
    case JournalState::Unreadable:
        // Databases may have committed already: deleting the journal or the staged files
        // would leave a mix for good, so nothing is touched until it can be read.
        writeUpdateLogLine(
            QStringLiteral("update recovery: update.journal cannot be read, nothing changed: ") +
            reading.problem);
        writeUpdateLogLine(adviceUnreadable);
        return RecoveryOutcome::Failed;
    case JournalState::Absent: break;
    }
    // No update was under way: what a run left uncommitted goes.
    writeFileErrorLines(clearStagingRecord(root));
    return RecoveryOutcome::Consistent;
}

}  // namespace

RecoveryOutcome recoverInterruptedUpdate(const fs::path& root, const UpdateStepObserver& observer)
{
    return recoverInterruptedUpdate(InstallationLock(root), observer);
}

// Busy only when another process holds the lock: a lock file that cannot be opened or
// locked at all (no permission, a folder or a link in its place) is a failure to report.
RecoveryOutcome recoverInterruptedUpdate(const InstallationLock& held,
                                         const UpdateStepObserver& observer)
{
    if (held.openError()) {
        writeUpdateLogLine(QStringLiteral("update recovery: cannot lock ") +
                           QString::fromLatin1(installationLockFileName) + QStringLiteral(": ") +
                           errorText(held.openError()));
        return RecoveryOutcome::Failed;
    }
    if (!held.held())
        return RecoveryOutcome::Busy;
    return recoverLocked(held.root(), observer);
}

}  // namespace quendix
