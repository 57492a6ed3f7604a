#pragma once
// The steps of an update run's commit, shared by the run and by the recovery that finishes an
// interrupted one. Every target of the journal is resolved below the installation root once,
// with its staged and side names, and so is every database; each step acts on those. The steps
// run in this order: move the targets aside, complete, clean up; after a completion that
// failed, the targets left aside go back.

#include <quendix/update/file_fingerprint.h>
#include <quendix/update/staged_paths.h>
#include <quendix/update/update_journal.h>
#include <quendix/update/update_log.h>
#include <quendix/update/update_recovery.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace quendix {

// A database of the journal with the group whose statements it receives.
struct ResolvedDatabase {
    InstallationPath name;
    std::size_t group;  // its index in journal.databases
};

// A target of the journal with what its staged file held when the run checked it.
struct ResolvedTarget : StagedTarget {
    std::optional<FileFingerprint> stagedContent;  // none in an earlier updater's journal
};

struct ResolvedJournal {
    std::filesystem::path root;
    UpdateJournal journal;
    std::vector<ResolvedTarget> targets;      // journal.files in their order
    std::vector<ResolvedDatabase> databases;  // group by group, in the journal's order
};

ResolvedJournal resolveJournal(const std::filesystem::path& root, UpdateJournal journal);

// Renames every existing target of `journal` to its side name, so that the commit can put
// the new files in place even where a target is held (a running executable). When one cannot
// be moved, everything moved is put back, one line is logged, and the outcome says who refused:
// "update error: <path> is in use" when a holder refused the move, else the reason ("is a folder",
// "leads outside the installation", "cannot be moved aside: <system's text>").
enum class AsideOutcome {
    AllMoved,
    Held,     // a holder refused a move: a running program, a backup tool
    Refused,  // the installation or the disk refused it for another reason
};
struct AsideResult {
    AsideOutcome outcome = AsideOutcome::AllMoved;
    QString failure;  // the refusal's line, empty when all moved
};
AsideResult moveTargetsAside(const ResolvedJournal& journal,
                             const UpdateStepObserver& observer = {});

// "update error: <staged> was removed (or changed) by another program (a virus scanner?) after
// the update checked it; …" with what to do: a staged file that is not as the run checked it.
// Returns the line.
QString writeStagedFileLine(const QString& staged, bool removed);

// How closely a staged file is compared with what the run checked: its content, or, right
// before an act that follows such a comparison, its size alone.
enum class ContentCheck { Digest, Size };

// Done when every staged file of `journal` is there as the run checked it, or, where one is
// gone, its target holds that content already. Otherwise another program (a virus scanner)
// removed or changed a staged file: one line names it and what to do, and is the failure.
FileStepResult stagedFilesIntact(const ResolvedJournal& journal, ContentCheck check);

// Undoes a commit that nothing of has taken effect yet: no database carries the journal's
// marker and no target holds its new content. Then the targets moved aside go back, the
// staged files and the journal go, and true; otherwise nothing is done and false.
bool undoUntouchedCommit(const ResolvedJournal& journal);

// Finishes the commit that `journal` records: every listed database whose marker differs
// gets its statements again, under the run's statement checks, in one transaction that sets
// the marker; every staged file that is still there replaces its target (which moves aside
// first), and the renames are made durable. Safe to repeat after a crash at any point. False
// when a step failed, with the reason logged. Nothing is done while a staged file is gone
// whose target does not hold its content, or one has another size than the run checked. Nothing is
// done when a target, its staged or its side name is a folder or leads outside the root. Exactly
// the databases the journal lists are completed; a missing one is left alone, never created.
FileStepResult completeUpdate(const ResolvedJournal& journal,
                              const UpdateStepObserver& observer = {});

// After completeUpdate: the side files are deleted where they can be (the others recorded for
// a later start), the journal is removed, and then the staging record is cleared. A failure
// (logged) when the journal stays.
FileStepResult cleanUpAfterUpdate(const ResolvedJournal& journal,
                                  const UpdateStepObserver& observer = {});

// After a completion that failed: every target of `journal` that is missing while its side
// file is there gets the side file back, so that the installation keeps its executable and
// version file until the journal can be completed (which moves them aside again).
void putBackTargetsLeftAside(const ResolvedJournal& journal);

}  // namespace quendix
