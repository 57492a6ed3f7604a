// An update run killed hard at every progress report and at every step of its commit: after
// the recovery that a new start runs, the installation is wholly the old release or wholly
// the new one, never a mix, and a retry from the old one installs the release with every
// statement applied once.

#include "installation_snapshot.h"
#include "release_server.h"
#include "scratch_directory.h"

#include <QuendixUpdater/run/updater.h>
#include <quendix/db/main_db.h>
#include <quendix/db/school_year_db.h>
#include <quendix/update/update_recovery.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include <string>

namespace quendix::testing {
namespace {

constexpr int killedExitCode = 86;  // as the driver's
// A killed run ends within a second or two; a loaded two-core machine under a sanitizer is
// far slower, and only a hanging driver comes near this.
constexpr int driverTimeoutMs = 120'000;

const QByteArray oldExecutable = patternBytes(150'000, 'o');
const QByteArray newExecutable = patternBytes(400'000, 'n');
const QByteArray oldLogo = patternBytes(2'000, 'l');
const QByteArray newLogo = patternBytes(300'000, 'L');
const QByteArray manual = patternBytes(40'000, 'm');

const QByteArray commandFile =
    "path::docs/manual\n"
    "file::files/handbuch.pdf;docs/manual/handbuch.pdf;x\n"
    "file::files/AppLogo.png;res/AppLogo.png;x\n"
    "sql_command_main::ALTER TABLE object ADD COLUMN extra TEXT\n"
    "sql_command_school_year::CREATE TABLE zusatz (id INTEGER PRIMARY KEY, wert TEXT)\n"
    "sql_command_school_year::INSERT INTO zusatz (wert) VALUES ('eins')\n"
    "sql_command_school_year::UPDATE teacher SET name = 'Neu'\n";

void installOldRelease()
{
    for (const QString& entry :
         QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFileInfo info(entry);
        ASSERT_TRUE(info.isDir() ? QDir(entry).removeRecursively() : QFile::remove(entry))
            << entry.toStdString();
    }
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("dbs")));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("res")));
    writeFile(QStringLiteral("Quendix.exe"), oldExecutable);
    writeFile(QStringLiteral("version"), "version=1.0");
    writeFile(QStringLiteral("res/AppLogo.png"), oldLogo);
    mainDB registry;
    for (const QString& id : {QStringLiteral("sy-a"), QStringLiteral("sy-b")}) {
        ASSERT_TRUE(registry.insert_new_object(object_school_year(id, id, 2024, {33, 34}, 1, 0)));
        schoolYearDB database(id);
        ASSERT_TRUE(
            database.execute_sql(QStringLiteral("INSERT INTO teacher (name) VALUES ('Alt')")));
    }
}

struct RunCounts {
    int finished = -1;
    int reports = 0;
    int commitSteps = 0;
};

class UpdateKillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        ASSERT_FALSE(server.baseUrl().isEmpty()) << server.startError().toStdString();
        server.publishVersion("version=1.5");
        server.publish(QStringLiteral("files/handbuch.pdf"), manual);
        server.publish(QStringLiteral("files/AppLogo.png"), newLogo);
        server.publishRelease(QStringLiteral("1.5"), commandFile, newExecutable);
    }

    RunCounts runInProcess() const
    {
        RunCounts run;
        Updater updater(server.baseUrl(), server.settings());
        QObject::connect(&updater, &Updater::update_progress,
                         [&](int, int, const QString&) { ++run.reports; });
        QObject::connect(&updater, &Updater::update_finished,
                         [&](int errors) { run.finished = errors; });
        updater.setCommitObserver([&](const QString&) { ++run.commitSteps; });
        updater.update();
        return run;
    }

    // The driver's exit code, or -1 when it did not end by itself.
    int runDriver(const QString& killPoint) const
    {
        QProcess driver;
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver.start(QStringLiteral(UPDATE_KILL_DRIVER_PATH),
                     {server.baseUrl(), server.caFile(), killPoint});
        if (!driver.waitForFinished(driverTimeoutMs)) {
            driver.kill();
            driver.waitForFinished();
            return -1;
        }
        return driver.exitStatus() == QProcess::NormalExit ? driver.exitCode() : -1;
    }

    ScratchWorkingDirectory directory;
    ReleaseServer server;
};

TEST_F(UpdateKillTest, EveryKillPointEndsInTheOldOrTheNewReleaseAndARetrySucceeds)
{
    ASSERT_NO_FATAL_FAILURE(installOldRelease());
    const InstallationSnapshot oldRelease = snapshotInstallation();
    const RunCounts reference = runInProcess();
    ASSERT_EQ(reference.finished, 0);
    const InstallationSnapshot newRelease = snapshotInstallation();
    ASSERT_NE(oldRelease, newRelease);
    // 8 lines: 2 + 1 + 8 reports before the records, 7 for the records, 2 for the executable.
    ASSERT_EQ(reference.reports, 20);
    // Staged, journal, three database commits, their three checks, four files, journal gone.
    ASSERT_EQ(reference.commitSteps, 13);

    std::vector<QString> killPoints;
    for (int i = 0; i < reference.reports; ++i)
        killPoints.push_back(QStringLiteral("report:%1").arg(i));
    for (int i = 0; i < reference.commitSteps; ++i)
        killPoints.push_back(QStringLiteral("commit:%1").arg(i));

    int endedOld = 0;
    int endedNew = 0;
    for (const QString& killPoint : killPoints) {
        SCOPED_TRACE(killPoint.toStdString());
        ASSERT_NO_FATAL_FAILURE(installOldRelease());
        ASSERT_EQ(runDriver(killPoint), killedExitCode);

        ASSERT_TRUE(recoverInterruptedUpdate());

        const InstallationSnapshot recovered = snapshotInstallation();
        if (recovered == newRelease) {
            ++endedNew;
            continue;
        }
        ++endedOld;
        ASSERT_EQ(recovered, oldRelease) << snapshotDifference(oldRelease, recovered).toStdString();
        const RunCounts retry = runInProcess();
        EXPECT_EQ(retry.finished, 0);
        const InstallationSnapshot retried = snapshotInstallation();
        EXPECT_EQ(retried, newRelease) << snapshotDifference(newRelease, retried).toStdString();
    }
    // Up to the written journal the old release stands, from then on the new one.
    EXPECT_EQ(endedOld, reference.reports + 1);
    EXPECT_EQ(endedNew, reference.commitSteps - 1);
}

}  // namespace
}  // namespace quendix::testing
