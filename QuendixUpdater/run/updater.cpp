/*
 * Reads the installed and the released version, compares them and carries out update runs,
 * answering through signals. VersionCheck returns its log lines as data, and they are written
 * here. A successful check leaves its version text in checkedRelease, which the next run receives
 * as the version on offer. Checks and runs each have their own flag, so one does not block the
 * other.
 */
#include <QuendixUpdater/run/updater.h>

#include <quendix/db/main_db.h>
#include <quendix/update/update_log.h>

#include <QScopeGuard>

#include <utility>

namespace quendix {

namespace {

void logRefusal(const FetchFailure& failure)
{
    if (const std::optional<QString> line = failure.refusalLine())
        writeUpdateLogLine(*line);
}

}  // namespace

// The initializers read this->trust and this->root because the parameters of the same names have
// been moved from.
Updater::Updater(QString releaseBaseUrl, HttpsSettings https, ReleaseTrust trust,
                 std::filesystem::path root, QObject* parent)
    : QObject(parent),
      addresses(std::move(releaseBaseUrl)),
      trust(std::move(trust)),
      root(std::move(root)),
      client(std::move(https)),
      versions(this->root, this->trust.maxSignedAgeDays),
      versionFetcher(client, addresses, this->trust),
      progress([this](int value, int maximum, const QString& status) {
          emit update_progress(value, maximum, status);
      })
{
    client.setCancelFlag(&stopRequested);
}

Updater::~Updater() = default;

double Updater::get_current_version() const
{
    const InstalledVersion installed = versions.installed();
    writeUpdateLogLines(installed.logLines);
    return installed.version;
}

double Updater::get_new_version() const
{
    const ReleasedVersion released = versions.released(versionFetcher);
    writeUpdateLogLines(released.logLines);
    logRefusal(released.failure);
    return released.version;
}

void Updater::check_for_updates()
{
    // Tests and sets in one step; a nested call returns without a signal.
    if (checkUnderWay.exchange(true))
        return;
    const auto checked = qScopeGuard([this] { checkUnderWay = false; });
    const double current = get_current_version();
    const ReleasedVersion released = versions.released(versionFetcher);
    writeUpdateLogLines(released.logLines);
    logRefusal(released.failure);
    if (stopRequested)
        return;  // the window is closing; nobody waits for the answer
    // After a failed read checkedRelease keeps an earlier check's text. The signal still goes out:
    // installed 1.5 against 0.0 reports no update.
    if (released.version == 0.0)
        writeUpdateLogLine(QStringLiteral("version check failed: ") +
                           VersionCheck::whyNoReleasedVersion(released.failure));
    else
        checkedRelease = versionText(released.version);
    checkUnderWay = false;  // the check is over: a slot of its signal may start the next one
    emit get_version(current, released.version, current < released.version);
}

bool Updater::change_version_file(double new_version) const
{
    return versions.writeInstalled(versionText(new_version));
}

void Updater::update()
{
    if (updateUnderWay.exchange(true))
        return;
    const auto ended = qScopeGuard([this] { updateUnderWay = false; });
    const RunSetting setting{client, addresses, trust, root, stopRequested, observers};
    // The run is a temporary, destroyed before the flag clears and the signals go out;
    // mainDatabase, lent by reference, outlives it.
    lastResult = UpdateRun(setting, versions, mainDatabase, progress).run(checkedRelease);
    updateUnderWay = false;  // the run is over: a slot of its signals may start the next one
    emit update_result(lastResult);
    emit update_finished(lastResult.errorCount());
}

void Updater::release_databases()
{
    // A later run would open the database again.
    mainDatabase.reset();
}

}  // namespace quendix
