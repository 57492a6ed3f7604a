#pragma once
// The worker of the update application. It lives on the window's worker thread, touches no
// widget and reports only through its signals, which reach the window queued.

#include <QuendixUpdater/release/build_settings.h>
#include <QuendixUpdater/run/executable_download.h>
#include <QuendixUpdater/transport/https_client.h>
#include <QuendixUpdater/release/release_fetcher.h>
#include <QuendixUpdater/release/release_repository.h>
#include <QuendixUpdater/trust/release_trust.h>
#include <QuendixUpdater/release/update_commands.h>

#include <quendix/update/update_recovery.h>

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quendix {

class Database;
class InstallationLock;
class mainDB;
class schoolYearDB;
class UpdateStaging;

// How far a run got: the statements (and command-file lines) that were rejected, and the
// step that ended it early.
struct RunOutcome {
    enum class FailedStep { None, Commands, Executable };
    int rejectedStatements = 0;
    FailedStep failedStep = FailedStep::None;

    // The run's error count: the rejections, plus 1000 when the command step ended it, 2000
    // when the executable step did.
    [[nodiscard]] int errorCount() const;
};

class Updater : public QObject {
    Q_OBJECT

public:
    // Why a run did not install its release; a run's first failure counts. The window turns
    // it into a sentence for the user.
    enum class RunFailure {
        None,
        QuendixRunning,        // the planning program holds the installation
        FileInUse,             // a file to replace is held open by another program
        AnotherUpdateRunning,  // a second updater holds update.lock
        LastUpdateUnfinished,  // update.journal of an earlier update cannot be completed
        DownloadFailed,        // no or no complete response from the release server
        SignatureRefused,      // a release file is not signed as the build demands
        NotNewer,              // the release on offer is not newer than the installed one
        ReleaseFaulty,         // the command file or a statement was refused
        CannotWrite,           // the installation's files or folders could not be written
        StagedFileChanged,     // another program (a virus scanner) took a staged file away
        CommitUnfinished,      // cut short in its commit; the next start completes it
        Stopped,               // the window was closed during the run
        Unexpected,
    };
    Q_ENUM(RunFailure)

    explicit Updater(QString releaseBaseUrl = defaultReleaseBaseUrl(),
                     HttpsSettings https = defaultHttpsSettings(),
                     ReleaseTrust trust = defaultReleaseTrust(), QObject* parent = nullptr);
    ~Updater() override;

    // Installed version from the local file "version"; 0.0 when none is readable.
    double get_current_version() const;
    // Released version from the repository's "config/version"; 0.0 without a response.
    double get_new_version() const;
    // Reads both versions and emits get_version; when the released version could not be read
    // (0.0), first writes one error-log line with the reason. The window invokes it on the
    // worker thread, so the window never waits for the network. A call while one is waiting
    // for its request (from that request's event loop) returns at once.
    void check_for_updates();
    // Rewrites "version" for `new_version`; false (old file unchanged) when it cannot.
    bool change_version_file(double new_version) const;

    // Progress value of the next report, its maximum, and the last run's error count.
    int num() const { return progressValue; }
    int num_total() const { return progressMaximum; }
    int error_count() const { return lastErrorCount; }

    // Thread-safe, for the window that closes: the run under way ends at its next safe
    // point, between steps or by aborting its transfer, as a failure of the step in progress,
    // so the version file changes only if the run had already finished. Later runs fail.
    void request_stop() { stopRequested = true; }

    // The form the last run staged the executable from and the bytes it took; no value when
    // it staged none.
    const std::optional<ExecutableTransfer>& executable_transfer() const
    {
        return executableTransfer;
    }

    // Told each step of the commit; set before a run starts. Tests end the process there.
    void setCommitObserver(UpdateStepObserver observer) { commitObserver = std::move(observer); }

    // Told each statement that a database rejected, with the database's path and why; set
    // before a run starts. The release check prints them.
    using RejectionObserver = std::function<void(const QString& database, const QString& statement,
                                                 const QString& reason)>;
    void setRejectionObserver(RejectionObserver observer)
    {
        rejectionObserver = std::move(observer);
    }

    // Told what the run read from the command file before it acts on it: every line, the
    // records read from them and how many school-year databases the statements meet; set
    // before a run starts. The release check names the author's mistakes and sums up.
    using CommandFileObserver = std::function<void(
        const QStringList& lines, const UpdateCommands& commands, int schoolYearDatabases)>;
    void setCommandFileObserver(CommandFileObserver observer)
    {
        commandFileObserver = std::move(observer);
    }

signals:
    void update_finished(int error_count);
    // Right before every update_finished: the version installed now, and why the run failed
    // (None with the count 0).
    void update_result(double installed_version, quendix::Updater::RunFailure failure);
    void update_progress(int num, int num_total, const QString& status);
    void get_version(double current_version, double new_version, bool update_available);

public slots:
    // One whole update run, ending with exactly one update_finished. A call while a run is
    // under way (from the event loop of one of its requests) returns at once.
    void update();
    // Releases every database on the worker thread, which owns them; the window calls it
    // (directly, on that thread) as the thread finishes.
    void release_databases();

private:
    RunOutcome execute_update_commands(const InstallationLock& lock, const Release& release);
    bool get_exe(const Release& release);
    bool lockDatabases(const UpdateCommands& commands);

    // The installed version as "version" holds it, and the lines that reading it is worth.
    struct InstalledVersion {
        double version = 0.0;
        QStringList logLines;
    };
    InstalledVersion readInstalledVersion() const;
    // The released version as "config/version" holds it (0.0 when none was read), and why
    // the fetch brought nothing.
    struct ReleasedVersion {
        double version = 0.0;
        FetchFailure failure;
    };
    ReleasedVersion readReleasedVersion() const;
    // A signing date of the version file that is missing, too old or ahead is worth one
    // warning per updater: the check and every run read the file.
    void warnOnceAboutSigningDate(const MinisignSignature& versionSignature) const;
    static void logRefusal(const FetchFailure& failure);
    QString logRunStart();
    double logRunEnd(const QString& installedAtStart);
    RunOutcome runSteps();
    void noteFailure(RunFailure failure);
    void noteCause(const QString& line);
    // A fetch brought nothing: the run's failure is noted, and the refusal or the failed
    // request logged.
    void failTransfer(const FetchFailure& failure);
    RunFailure transferFailureKind(const FetchFailure& failure) const;
    static QString whyNoReleasedVersion(const FetchFailure& failure);
    void report(const QString& status);
    bool isNewerThanInstalled(const Release& released);
    void openDatabases();
    std::optional<QString> localTarget(const QString& localPath) const;
    bool createListedDirectories(const std::vector<QString>& directories);
    bool downloadListedFiles(const std::vector<FileRecord>& files);
    // One kind of statement, the databases it reaches, and how their rejections are named.
    struct StatementGroup {
        const std::vector<QString>& statements;
        std::vector<Database*> databases;
        std::vector<QString> refusedSchoolYears = {};  // each rejects every statement
        const char16_t* rejectionLine;                 // "main DB error" or "DB sy error"
        QString progress;
    };

    void logRejection(const char16_t* rejectionLine, const QString& database,
                      const QString& statement, const QString& reason);
    std::vector<Database*> schoolYearDatabases() const;
    // The number of rejections: per database that rejects a statement, and per refused
    // school year and statement.
    int runStatements(const StatementGroup& group);
    RunOutcome runHoldingInstallation(const Release& release);
    bool completeEarlierUpdate(const InstallationLock& lock);
    RunOutcome installRelease(const Release& release);

    // Where the run's file work acts; the databases stay relative to the working directory.
    std::filesystem::path installationRoot{"."};
    ReleaseAddresses addresses;
    int maxSignedAgeDays;
    mutable bool signingDateWarned = false;
    std::atomic<bool> stopRequested = false;  // before `client`, which watches it
    std::atomic<bool> updateUnderWay = false;
    std::atomic<bool> checkUnderWay = false;
    HttpsClient client;
    ReleaseFetcher fetcher;  // reads through `client` and `addresses`
    int progressValue = 0;
    int progressMaximum = 10;
    int lastErrorCount = 0;
    std::unique_ptr<mainDB> mainDatabase;  // opened by the first run, kept for the next
    std::vector<std::unique_ptr<schoolYearDB>> school_year_dbs;  // opened anew per run
    std::vector<QString> refusedSchoolYears;  // registry ids of this run that are no plain name
    std::unique_ptr<UpdateStaging> staging;   // what the run under way has prepared
    bool installedByRecovery = false;
    std::optional<ExecutableTransfer> executableTransfer;
    std::optional<QString> checkedRelease;  // version text of what the last check found on offer
    QString runRelease;                     // version text of the release the run reads
    RunFailure firstFailure = RunFailure::None;
    QString firstCause;  // the run's first failure line in the error log
    UpdateStepObserver commitObserver;
    RejectionObserver rejectionObserver;
    CommandFileObserver commandFileObserver;
};

}  // namespace quendix
