#pragma once
// The worker of the update application. It lives on the window's worker thread, touches no
// widget and reports only through its signals, which reach the window queued. A version check
// is a VersionCheck, an update run an UpdateRun made for that run; the worker keeps what
// outlives a run: the registry's connection, the progress maximum and the last result.

#include <QuendixUpdater/release/build_settings.h>
#include <QuendixUpdater/release/release_repository.h>
#include <QuendixUpdater/run/run_progress.h>
#include <QuendixUpdater/run/run_result.h>
#include <QuendixUpdater/run/update_run.h>
#include <QuendixUpdater/run/version_check.h>
#include <QuendixUpdater/transport/https_client.h>
#include <QuendixUpdater/trust/release_trust.h>

#include <QObject>
#include <QString>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

namespace quendix {

class mainDB;

class Updater : public QObject {
    Q_OBJECT

public:
    using RunFailure = quendix::RunFailure;
    using RejectionObserver = quendix::RejectionObserver;
    using CommandFileObserver = quendix::CommandFileObserver;

    // `root`: the installation the runs act on; the start-up passes the working directory.
    explicit Updater(QString releaseBaseUrl = defaultReleaseBaseUrl(),
                     HttpsSettings https = defaultHttpsSettings(),
                     ReleaseTrust trust = defaultReleaseTrust(), std::filesystem::path root = ".",
                     QObject* parent = nullptr);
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
    int num() const { return progress.value(); }
    int num_total() const { return progress.maximum(); }
    int error_count() const { return lastResult.errorCount(); }

    // Thread-safe, for the window that closes: the run under way ends at its next safe
    // point, between steps or by aborting its transfer, as a failure of the step in progress,
    // so the version file changes only if the run had already finished. Later runs fail.
    void request_stop() { stopRequested = true; }

    // The form the last run staged the executable from and the bytes it took; no value when
    // it staged none.
    const std::optional<ExecutableTransfer>& executable_transfer() const
    {
        return lastResult.executable;
    }

    // Observers of every later run; set before a run starts. Tests end the process at a
    // commit step; the release check prints rejections and the command file's mistakes.
    void setCommitObserver(UpdateStepObserver observer) { observers.commit = std::move(observer); }
    void setRejectionObserver(RejectionObserver observer)
    {
        observers.rejection = std::move(observer);
    }
    void setCommandFileObserver(CommandFileObserver observer)
    {
        observers.commandFile = std::move(observer);
    }

signals:
    void update_finished(int error_count);
    // Right before every update_finished: what the run did.
    void update_result(const quendix::RunResult& result);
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
    ReleaseAddresses addresses;
    ReleaseTrust trust;
    std::filesystem::path root;
    std::atomic<bool> stopRequested = false;  // before `client`, which watches it
    std::atomic<bool> updateUnderWay = false;
    std::atomic<bool> checkUnderWay = false;
    HttpsClient client;
    VersionCheck versions;
    ReleaseFetcher versionFetcher;  // bound to no release: it reads config/version only
    RunObservers observers;
    RunProgress progress;
    std::unique_ptr<mainDB> mainDatabase;   // opened by the first run, kept for the next
    std::optional<QString> checkedRelease;  // version text of what the last check found on offer
    RunResult lastResult;
};

}  // namespace quendix
