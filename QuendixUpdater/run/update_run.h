#pragma once
// One update run, made for that run alone: it reads the release, plans from its command file,
// stages every file and statement, commits, and returns what happened as a RunResult. Each
// step returns its failure as a value; the first one becomes the result's failure and cause.
// Runs on the worker thread and touches no widget; progress goes through RunProgress.

#include <QuendixUpdater/release/release_fetcher.h>
#include <QuendixUpdater/release/release_repository.h>
#include <QuendixUpdater/release/update_commands.h>
#include <QuendixUpdater/run/run_progress.h>
#include <QuendixUpdater/run/run_result.h>
#include <QuendixUpdater/trust/release_trust.h>

#include <quendix/update/update_recovery.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quendix {

class Database;
class HttpsClient;
class InstallationLock;
class mainDB;
class schoolYearDB;
class UpdateStaging;
class VersionCheck;

// Told each statement that a database rejected, with the database's path and why.
using RejectionObserver =
    std::function<void(const QString& database, const QString& statement, const QString& reason)>;
// Told what the run read from the command file before it acts on it: every line, the records
// read from them and how many school-year databases the statements meet.
using CommandFileObserver = std::function<void(
    const QStringList& lines, const UpdateCommands& commands, int schoolYearDatabases)>;

struct RunObservers {
    UpdateStepObserver commit;  // each step of the commit; tests end the process there
    RejectionObserver rejection;
    CommandFileObserver commandFile;
};

// What a run borrows from the updater; all of it outlives the run.
struct RunSetting {
    const HttpsClient& client;  // its transport, and its file cap for the executable
    const ReleaseAddresses& addresses;
    const ReleaseTrust& trust;
    std::filesystem::path root;  // the installation the run acts on
    const std::atomic<bool>& stopRequested;
    const RunObservers& observers;
};

class UpdateRun {
public:
    // `versions` reads the installed and the released version; `mainDatabase` is opened on
    // first use and kept for later runs; `progress` carries the reports.
    UpdateRun(const RunSetting& setting, const VersionCheck& versions,
              std::unique_ptr<mainDB>& mainDatabase, RunProgress& progress);
    ~UpdateRun();
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    // The whole run between its start and end lines in the error log. `offered`: the version
    // text that the window's check found on offer; none before a check.
    RunResult run(const std::optional<QString>& offered);

private:
    using EndedStep = RunResult::EndedStep;

    void logStart(const std::optional<QString>& offered);
    void logEnd();
    void runSteps();
    void runHoldingInstallation(const Release& release);
    bool completeEarlierUpdate(const InstallationLock& lock);
    void execute_update_commands(const InstallationLock& lock, const Release& release);
    void stageAndApply(const Release& release, const UpdateCommands& commands);
    void installRelease(const Release& release);

    StepResult checkNewerThanInstalled(const Release& release) const;
    std::optional<UpdateCommands> readCommands(const Release& release);
    StepResult createListedDirectories(const std::vector<QString>& directories);
    StepResult downloadListedFiles(const std::vector<FileRecord>& files);
    StepResult get_exe(const Release& release);
    StepResult lockDatabases(const UpdateCommands& commands);
    void runStatements(const UpdateCommands& commands);
    StepResult commit(const Release& release);

    void openDatabases();
    std::vector<Database*> schoolYearDatabases() const;
    // One kind of statement, the databases it reaches, and how their rejections are named.
    struct StatementGroup {
        const std::vector<QString>& statements;
        std::vector<Database*> databases;
        std::vector<QString> refusedSchoolYears = {};  // each rejects every statement
        const char16_t* rejectionLine;                 // "main DB error" or "DB sy error"
        QString progress;
    };
    void runStatementGroup(const StatementGroup& group);
    void logRejection(const StatementGroup& group, const QString& database,
                      const QString& statement, const QString& reason, RunFailure kind);

    StepResult stopped() const;
    StepResult asStoppedIfRequested(StepResult failure) const;
    std::variant<QString, StepFailure> localTarget(const QString& localPath) const;
    // The first failure counts; `step` ends the run there unless it is None.
    void fail(const StepFailure& failure, EndedStep step = EndedStep::None);

    const RunSetting& setting;
    const VersionCheck& versions;
    std::unique_ptr<mainDB>& mainDatabase;
    RunProgress& progress;
    ReleaseFetcher fetcher;
    std::vector<std::unique_ptr<schoolYearDB>> school_year_dbs;
    std::vector<QString> refusedSchoolYears;  // registry ids that are no plain name
    std::unique_ptr<UpdateStaging> staging;   // enlists the databases above: goes first
    bool installedByRecovery = false;
    RunResult result;
};

}  // namespace quendix
