#pragma once
// What an update run prepares before its commit point, and the commit itself. Files of the
// release are written beside their targets under staged names and synced; the databases
// hold their write transactions. The commit writes the journal, moves every existing target
// to its side name, commits every database with the run's marker and puts the staged files
// in place, "version" last. Until the targets have moved aside, discard() brings everything
// back to the state before the run. Every file it touches lies below the installation root
// it is given; targets are "/"-separated paths relative to that root, as log lines name them.
// Each step returns its failure with the line it logged.

#include <QuendixUpdater/run/run_result.h>

#include <quendix/update/update_commit.h>
#include <quendix/update/update_journal.h>

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace quendix {

class Database;
class ReleaseFetcher;

class UpdateStaging {
public:
    explicit UpdateStaging(std::filesystem::path root);
    ~UpdateStaging();
    UpdateStaging(const UpdateStaging&) = delete;
    UpdateStaging& operator=(const UpdateStaging&) = delete;

    [[nodiscard]] const std::filesystem::path& root() const { return installationRoot; }

    // Fetches the repository file into the staged file of `target` ("/" separated, relative
    // to the root), checked as the fetcher's trust demands. The staged file is created fresh
    // inside the installation and takes the target's permission bits. `onResponseBegun` runs
    // once a successful response has begun, before the file is opened. Each stage step fails
    // (CannotWrite), as writing the target itself would, when the target is a folder or leads
    // outside the installation; a failed fetch leaves its lines (logTransferFailure) and returns
    // its failure.
    StepResult stageDownload(const ReleaseFetcher& fetcher, const QString& repositoryPath,
                             const QString& target, const std::function<void()>& onResponseBegun);
    StepResult stageContent(const QString& target, QByteArrayView content);
    // As stageDownload, with the staged file written by `produce` (given its path), e.g.
    // decoded from a cheaper form of the file; nothing of it stays unless `produce` succeeds,
    // and its failure is returned as it is.
    StepResult stageProduced(
        const QString& target,
        const std::function<StepResult(const InstallationPath& staged)>& produce);

    // Records the staged name of `target` before anything is written there, so that a start
    // after a killed run removes it; for a file that never lands too (a form being decoded).
    StepResult recordScratch(const QString& target);

    // Databases whose update transactions the commit ends; each of them runs `statements`.
    void enlist(const std::vector<Database*>& databases, const std::vector<QString>& statements);

    enum class CommitResult {
        Committed,
        TooLarge,
        NotStarted,
        InUse,
        StagedFileChanged,
        Unfinished
    };
    // TooLarge: the journal would be larger than a recovery reads (it is logged); nothing
    // changed, call discard(). NotStarted: the journal could not be written or the installation or
    // the disk refused to move a target aside (it is logged); nothing changed, call discard().
    // InUse: a database is not locked for its commit or a holder refused to let a target move aside
    // (it is logged), nothing changed, call discard(). StagedFileChanged: another program removed
    // or changed a staged file since it was checked (it is logged); nothing changed, call
    // discard(). Unfinished: the release is decided but a
    // step failed on every try; the old executable and version are back in place and the next
    // recovery completes the rest.
    struct CommitOutcome {
        CommitResult result = CommitResult::Committed;
        QString cause;  // the first line the commit logged for its failure; empty when Committed

        // TooLarge: ReleaseFaulty, NotStarted: CannotWrite, InUse: FileInUse,
        // StagedFileChanged: StagedFileChanged, Unfinished: CommitUnfinished; none when committed.
        [[nodiscard]] StepResult failure() const;
    };
    CommitOutcome commit(const QString& versionText, const UpdateStepObserver& observer);

    // Rolls back every enlisted transaction and deletes every staged file, and with them what
    // the staging record lists. Called while the installation lock is held.
    void discard();

private:
    struct Enlisted {
        std::vector<Database*> databases;
        std::vector<QString> statements;
    };

    // A staged file as it was once written and checked: were it removed or rewritten since (a
    // virus scanner), its size or time of writing would differ.
    struct StagedFile {
        StagedTarget names;
        std::int64_t size = 0;
        std::filesystem::file_time_type written;
    };

    StepResult record(const StagedTarget& file);
    StepResult keep(const StagedTarget& file);
    std::variant<std::vector<JournalFile>, QString> unchangedContents() const;
    std::vector<JournalFile> widestContents() const;
    CommitOutcome abandonBeforeDatabases(const ResolvedJournal& journal, CommitOutcome outcome);
    std::int32_t chooseMarker() const;
    std::optional<QString> databaseInUse() const;
    FileStepResult completeWithinRun(const ResolvedJournal& journal,
                                     const UpdateStepObserver& observer);
    std::optional<QString> commitDatabases(std::int32_t marker, const UpdateStepObserver& observer);
    UpdateJournal journalFor(const QString& versionText, std::int32_t marker,
                             std::vector<JournalFile> files) const;

    std::filesystem::path installationRoot;
    std::vector<StagedFile> staged;
    std::vector<Enlisted> enlisted;
    bool committed = false;
    bool recorded = false;  // something was recorded in the staging record
};

}  // namespace quendix
