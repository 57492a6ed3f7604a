#include <quendix/update/update_recovery.h>

#include <quendix/update/file_moves.h>
#include <quendix/update/staging_record.h>
#include <quendix/update/update_commit.h>
#include <quendix/update/update_log.h>

#include <optional>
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
const QString adviceStagedFileGone = QStringLiteral(
    "update recovery: what to do: restore the file named above from the virus scanner's "
    "quarantine, exclude the installation folder from scanning and start the updater or Quendix "
    "again, which completes the update; if it cannot be restored, restore the installation folder "
    "from a backup made before that update");
const QString adviceUnreadable = QStringLiteral(
    "update recovery: what to do: make update.journal readable again (access rights; a journal "
    "of another format needs the updater that wrote it), or restore the installation folder from "
    "a backup made before that update; do not delete update.journal alone, or the installation "
    "may keep parts of two releases");

// `cause`: the line that named the failure, when one did.
RecoveryReport unfinished(const ResolvedJournal& resolved, const QString& advice,
                          const std::optional<QString>& cause)
{
    const QString line = writeUpdateLogLine(
        QStringLiteral("update error: the update recorded in update.journal cannot be completed"));
    putBackTargetsLeftAside(resolved);
    writeUpdateLogLine(advice);
    return {RecoveryOutcome::Unfinished, cause.value_or(line)};
}

// A staged file that another program took away can never be put in place: the update is
// undone if nothing of it took effect, and otherwise waits until the file is back.
RecoveryReport recoverFromJournal(const ResolvedJournal& resolved,
                                  const UpdateStepObserver& observer)
{
    if (const FileStepResult intact = stagedFilesIntact(resolved, ContentCheck::Digest);
        !intact.done()) {
        if (!undoUntouchedCommit(resolved))
            return unfinished(resolved, adviceStagedFileGone, intact.failure);
        writeUpdateLogLine(QStringLiteral("update recovery: the interrupted update to ") +
                           resolved.journal.version +
                           QStringLiteral(" was undone, as nothing of it had taken effect; the "
                                          "installation is as before it"));
        return {};
    }
    FileStepResult completed = completeUpdate(resolved, observer);
    if (completed.done())
        completed = cleanUpAfterUpdate(resolved, observer);
    if (!completed.done())
        return unfinished(resolved, adviceUnfinished, completed.failure);
    // The clean-up cleared the staging record: a second pass would only fail, and log, again
    // for a side file still held.
    return {};
}

RecoveryReport recoverLocked(const fs::path& root, const UpdateStepObserver& observer)
{
    const JournalReading reading = readUpdateJournal(root);
    switch (reading.state) {
    case JournalState::Complete:
        return recoverFromJournal(resolveJournal(root, reading.journal), observer);
    case JournalState::Unreadable: {
        // Databases may have committed already: deleting the journal or the staged files
        // would leave a mix for good, so nothing is touched until it can be read.
        const QString line = writeUpdateLogLine(
            QStringLiteral("update recovery: update.journal cannot be read, nothing changed: ") +
            reading.problem);
        writeUpdateLogLine(adviceUnreadable);
        return {RecoveryOutcome::Unfinished, line};
    }
    case JournalState::Absent: break;
    }
    // No update was under way: what a run left uncommitted goes.
    writeFileErrorLines(clearStagingRecord(root));
    return {};
}

}  // namespace

RecoveryOutcome recoverInterruptedUpdate(const fs::path& root, const UpdateStepObserver& observer)
{
    return recoverInterruptedUpdate(InstallationLock(root), observer);
}

RecoveryOutcome recoverInterruptedUpdate(const InstallationLock& held,
                                         const UpdateStepObserver& observer)
{
    return recoverHeldInstallation(held, observer).outcome;
}

// Busy only when another process holds the lock: a lock file that cannot be opened or
// locked at all (no permission, a folder or a link in its place) is a failure to report.
RecoveryReport recoverHeldInstallation(const InstallationLock& held,
                                       const UpdateStepObserver& observer)
{
    if (held.openError()) {
        const QString line = writeUpdateLogLine(QStringLiteral("update recovery: cannot lock ") +
                                                QString::fromLatin1(installationLockFileName) +
                                                QStringLiteral(": ") + errorText(held.openError()));
        return {entryExists(held.root() / updateJournalFileName) ? RecoveryOutcome::Unfinished
                                                                 : RecoveryOutcome::Failed,
                line};
    }
    if (!held.held())
        return {RecoveryOutcome::Busy, {}};
    return recoverLocked(held.root(), observer);
}

}  // namespace quendix
