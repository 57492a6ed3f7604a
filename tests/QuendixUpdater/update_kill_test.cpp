// An update run killed hard at every progress report and at every step of its commit, with
// nothing held, with the running planning program's executable held and with a data file held
// open under Windows' sharing rules: after the recovery that new starts run, the installation
// is wholly the old release or wholly the new one, never a mix, and a retry from the old one
// installs the release with every statement applied once. And a run never meets a second run,
// a recovery or a running planning program. A patched run (the executable decoded from a
// patch against the installed one) holds the same.

#include "emulated_sharing.h"
#include "installation_snapshot.h"
#include "release_forms.h"
#include "release_server.h"
#include "scratch_directory.h"

#include <QuendixUpdater/run/updater.h>
#include <quendix/db/main_db.h>
#include <quendix/db/school_year_db.h>
#include <quendix/update/file_moves.h>
#include <quendix/update/installation_lock.h>
#include <quendix/update/update_recovery.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>

namespace quendix::testing {
namespace {

constexpr int killedExitCode = 86;  // as the driver's
// A killed run ends within a second or two; a loaded two-core machine under a sanitizer is
// far slower, and only a hanging driver comes near this.
constexpr int driverTimeoutMs = 120'000;

const QByteArray oldExecutable = patternBytes(400'000, 'o');
const QByteArray newExecutable = nearbyExecutable(patternBytes(400'000, 'o'));
const QByteArray oldLogo = patternBytes(2'000, 'l');
const QByteArray newLogo = patternBytes(300'000, 'L');
const QByteArray manual = patternBytes(40'000, 'm');

const QByteArray commandFile =
    "path::docs/manual\n"
    "file::files/handbuch.pdf;docs/manual/handbuch.pdf;x\n"
    "file::files/AppLogo.png;res/AppLogo.png;x\n"
    "sql_command_main::ALTER TABLE object ADD COLUMN extra TEXT\n"
    // Renamed in the same commit: the recovery completes what the run recorded, not what the
    // registry lists afterwards.
    "sql_command_main::UPDATE object SET id = 'sy-b2' WHERE id = 'sy-b'\n"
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
    QString lastStatus;
    QString executableFrom;  // the repository path of the form it came from
};

enum class Held { Nothing, Executable, DataFile };

struct Holding {
    const char* name;
    Held held;
    const char* driverArgument;
    bool patched = false;  // the release offers a patch from the installed executable
};

void PrintTo(const Holding& holding, std::ostream* out)
{
    *out << holding.name;
}

const QString heldDataFile = QStringLiteral("res/AppLogo.png");

// Holds what the planning program or a document viewer holds, wherever it is now: the old
// executable may already have moved aside.
void holdAsTheOtherProgramDoes(testing::EmulatedSharing& sharing, Held held)
{
    using Holder = testing::EmulatedSharing::Holder;
    const auto existing = [](const QString& target) {
        const QString aside = target + QStringLiteral(".quendix-old");
        return (QFile::exists(aside) ? aside : target).toStdString();
    };
    if (held == Held::Executable)
        sharing.hold(existing(QStringLiteral("Quendix.exe")), Holder::RunningExecutable);
    else if (held == Held::DataFile)
        sharing.hold(existing(heldDataFile), Holder::OpenDocument);
}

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

    RunCounts runInProcess(const UpdateStepObserver& onCommitStep = {}) const
    {
        RunCounts run;
        Updater updater(server.baseUrl(), server.settings());
        QObject::connect(&updater, &Updater::update_progress, [&](int, int, const QString& status) {
            ++run.reports;
            run.lastStatus = status;
        });
        QObject::connect(&updater, &Updater::update_finished,
                         [&](int errors) { run.finished = errors; });
        updater.setCommitObserver([&](const QString& step) {
            ++run.commitSteps;
            if (onCommitStep)
                onCommitStep(step);
        });
        updater.update();
        if (updater.executable_transfer())
            run.executableFrom = updater.executable_transfer()->repositoryPath;
        return run;
    }

    // The patch from the old executable, its description and the compressed file, as
    // tools/make-patches.sh writes them.
    void publishForms() const
    {
        const QByteArray patch = zstdFrame(newExecutable, oldExecutable);
        const QByteArray compressed = zstdFrame(newExecutable);
        server.publish(QStringLiteral("releases/1.5/patches/from-1.0.zst"), patch);
        server.publish(QStringLiteral("releases/1.5/Quendix.exe.zst"), compressed);
        server.publish(QStringLiteral("releases/1.5/Quendix.exe.forms"),
                       targetLine(newExecutable) +
                           patchLine(QStringLiteral("patches/from-1.0.zst"), patch, oldExecutable) +
                           compressedLine(QStringLiteral("Quendix.exe.zst"), compressed));
    }

    // The driver's exit code, or -1 when it did not end by itself.
    int runDriver(const QString& killPoint, const QString& held = QStringLiteral("none")) const
    {
        QProcess driver;
        driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        driver.start(QStringLiteral(UPDATE_KILL_DRIVER_PATH),
                     {server.baseUrl(), server.caFile(), killPoint, held});
        if (!driver.waitForFinished(driverTimeoutMs)) {
            driver.kill();
            driver.waitForFinished();
            return -1;
        }
        return driver.exitStatus() == QProcess::NormalExit ? driver.exitCode() : -1;
    }

    // The release as a run without any holder installs it.
    InstallationSnapshot newReleaseSnapshot() const
    {
        installOldRelease();
        const RunCounts run = runInProcess();
        EXPECT_EQ(run.finished, 0);
        return snapshotInstallation();
    }

    // True when a recovered installation is the new release; otherwise it must be the old one,
    // from which a retry installs the new release.
    bool endsNewOrRetriesFromOld(const InstallationSnapshot& oldRelease,
                                 const InstallationSnapshot& newRelease) const
    {
        const InstallationSnapshot recovered = snapshotInstallation();
        if (recovered == newRelease)
            return true;
        EXPECT_EQ(recovered, oldRelease) << snapshotDifference(oldRelease, recovered).toStdString();
        EXPECT_EQ(runInProcess().finished, 0);
        const InstallationSnapshot retried = snapshotInstallation();
        EXPECT_EQ(retried, newRelease) << snapshotDifference(newRelease, retried).toStdString();
        return false;
    }

    ScratchWorkingDirectory directory;
    ReleaseServer server;
};

class UpdateKillPointTest : public UpdateKillTest, public ::testing::WithParamInterface<Holding> {};

TEST_P(UpdateKillPointTest, EveryKillPointEndsInTheOldOrTheNewReleaseAndARetrySucceeds)
{
    const Held held = GetParam().held;
    if (GetParam().patched)
        publishForms();
    const InstallationSnapshot newRelease = newReleaseSnapshot();
    ASSERT_NO_FATAL_FAILURE(installOldRelease());
    const InstallationSnapshot oldRelease = snapshotInstallation();
    ASSERT_NE(oldRelease, newRelease);
    RunCounts reference;
    {
        testing::EmulatedSharing sharing;
        holdAsTheOtherProgramDoes(sharing, held);
        reference = runInProcess();
    }
    // A held document cannot move aside: the run commits nothing. A running executable moves
    // aside and its side file waits for a start after the program has ended.
    ASSERT_EQ(reference.finished, held == Held::DataFile ? 2000 : 0);
    ASSERT_EQ(reference.executableFrom, GetParam().patched
                                            ? QStringLiteral("releases/1.5/patches/from-1.0.zst")
                                            : QStringLiteral("releases/1.5/Quendix.exe"));
    ASSERT_EQ(recoverInterruptedUpdate("."), RecoveryOutcome::Consistent);
    ASSERT_EQ(snapshotInstallation(), held == Held::DataFile ? oldRelease : newRelease);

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
        ASSERT_EQ(runDriver(killPoint, QString::fromUtf8(GetParam().driverArgument)),
                  killedExitCode);

        {
            // The next start while the other program still holds its file: it completes the
            // update, or leaves the journal for a later one, but never a mix.
            testing::EmulatedSharing sharing;
            holdAsTheOtherProgramDoes(sharing, held);
            const RecoveryOutcome outcome = recoverInterruptedUpdate(".");
            if (outcome == RecoveryOutcome::Unfinished)
                EXPECT_TRUE(QFile::exists(QStringLiteral("update.journal")));
            else
                ASSERT_EQ(outcome, RecoveryOutcome::Consistent);
        }
        ASSERT_EQ(recoverInterruptedUpdate("."), RecoveryOutcome::Consistent);
        ++(endsNewOrRetriesFromOld(oldRelease, newRelease) ? endedNew : endedOld);
    }
    // Up to the written journal the old release stands, from then on the new one.
    EXPECT_EQ(endedOld, reference.reports + 1);
    EXPECT_EQ(endedNew, reference.commitSteps - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Holders, UpdateKillPointTest,
    ::testing::Values(Holding{"NothingHeld", Held::Nothing, "none"},
                      Holding{"RunningExecutable", Held::Executable, "exe"},
                      Holding{"DataFileHeldOpen", Held::DataFile, "data:res/AppLogo.png"},
                      Holding{"PatchedRun", Held::Nothing, "none", true}),
    [](const ::testing::TestParamInfo<Holding>& info) { return info.param.name; });

// A virus scanner takes the fresh executable away while a killed run's commit waits for the
// next start. That start undoes the update while nothing of it took effect, and otherwise keeps
// the old executable and version in place and waits until the file is back: never a mix, never
// an installation without its executable.
TEST_F(UpdateKillTest, AStagedExecutableQuarantinedAtAnyCommitStepLeavesNoMix)
{
    ASSERT_NO_FATAL_FAILURE(installOldRelease());
    const InstallationSnapshot oldRelease = snapshotInstallation();
    const RunCounts reference = runInProcess();
    ASSERT_EQ(reference.finished, 0);
    const InstallationSnapshot newRelease = snapshotInstallation();
    const QString staged = QStringLiteral("Quendix.exe.quendix-update");

    int endedOld = 0, waited = 0, endedNew = 0;
    for (int step = 0; step < reference.commitSteps; ++step) {
        SCOPED_TRACE("killed at commit step " + std::to_string(step));
        ASSERT_NO_FATAL_FAILURE(installOldRelease());
        ASSERT_EQ(runDriver(QStringLiteral("commit:%1").arg(step)), killedExitCode);
        const QByteArray quarantined = fileContent(staged);
        QFile::remove(staged);

        const RecoveryOutcome outcome = recoverInterruptedUpdate(".");

        if (outcome == RecoveryOutcome::Unfinished) {
            ++waited;
            EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), oldExecutable);
            EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.0");
            EXPECT_TRUE(QFile::exists(QStringLiteral("update.journal")));
            writeFile(staged, quarantined);  // restored from the quarantine
            ASSERT_EQ(recoverInterruptedUpdate("."), RecoveryOutcome::Consistent);
            const InstallationSnapshot completed = snapshotInstallation();
            EXPECT_EQ(completed, newRelease)
                << snapshotDifference(newRelease, completed).toStdString();
            continue;
        }
        ASSERT_EQ(outcome, RecoveryOutcome::Consistent);
        ++(endsNewOrRetriesFromOld(oldRelease, newRelease) ? endedNew : endedOld);
    }
    // Before the first database commits the update is undone; from then on it waits for the
    // file, until the executable has been replaced.
    EXPECT_GT(endedOld, 1);
    EXPECT_GT(waited, 1);
    EXPECT_GT(endedNew, 0);
}

// Between the run's statements and its commit, a second updater and a start's recovery find
// the installation taken and do nothing; the run then installs the whole release.
TEST_F(UpdateKillTest, ASecondRunOrARecoveryDuringARunDoesNothing)
{
    const InstallationSnapshot newRelease = newReleaseSnapshot();
    ASSERT_NO_FATAL_FAILURE(installOldRelease());
    int secondRunExit = -2;
    std::optional<RecoveryOutcome> recovery;
    const RunCounts run = runInProcess([&](const QString& step) {
        if (step != QStringLiteral("staged"))
            return;
        recovery = recoverInterruptedUpdate(".");
        secondRunExit = runDriver(QStringLiteral("none"));
    });

    EXPECT_EQ(recovery, RecoveryOutcome::Busy);
    EXPECT_EQ(secondRunExit, 1) << "the second run ends with an error count";
    EXPECT_EQ(run.finished, 0);
    const InstallationSnapshot installed = snapshotInstallation();
    EXPECT_EQ(installed, newRelease) << snapshotDifference(newRelease, installed).toStdString();
}

TEST_F(UpdateKillTest, ARunningPlanningProgramKeepsTheRunFromChangingAnything)
{
    const InstallationSnapshot newRelease = newReleaseSnapshot();
    ASSERT_NO_FATAL_FAILURE(installOldRelease());
    const InstallationSnapshot oldRelease = snapshotInstallation();
    {
        const InstallationInUse planningProgram(".");
        ASSERT_TRUE(planningProgram.held());
        const RunCounts refused = runInProcess();
        EXPECT_EQ(refused.finished, 2000);
        EXPECT_EQ(refused.lastStatus, QStringLiteral("Quendix läuft noch. Bitte Quendix schließen "
                                                     "und das Update erneut starten."));
        EXPECT_EQ(snapshotInstallation(), oldRelease);
    }
    EXPECT_EQ(runInProcess().finished, 0);
    EXPECT_EQ(snapshotInstallation(), newRelease);
}

// A program that reads a database in a transaction of its own (a backup tool, a database
// browser).
class DatabaseReader {
public:
    explicit DatabaseReader(const char* path)
    {
        sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~DatabaseReader() { sqlite3_close(db); }
    // The result of BEGIN and a first read, not waiting for any lock.
    int beginReading()
    {
        sqlite3_busy_timeout(db, 0);
        const int begun = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        return begun != SQLITE_OK
                   ? begun
                   : sqlite3_exec(db, "SELECT count(*) FROM teacher", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* db = nullptr;
};

// A reader that holds a database when the run would lock it ends the run before anything
// changed; one that comes later waits for the commit, which never waits for it.
TEST_F(UpdateKillTest, AReaderOfADatabaseNeverLeavesTheCommitHalfDone)
{
    const InstallationSnapshot newRelease = newReleaseSnapshot();
    ASSERT_NO_FATAL_FAILURE(installOldRelease());
    const InstallationSnapshot oldRelease = snapshotInstallation();
    {
        DatabaseReader reader("dbs/sy-b.sql");
        ASSERT_EQ(reader.beginReading(), SQLITE_OK);
        ::testing::internal::CaptureStdout();
        const RunCounts refused = runInProcess();
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(refused.finished, 2000);
        EXPECT_NE(log.find("update error: dbs/sy-b.sql is in use\n"), std::string::npos) << log;
        EXPECT_EQ(refused.lastStatus, QStringLiteral("Eine Datei von Quendix ist in Benutzung. "
                                                     "Bitte Quendix schließen und das Update "
                                                     "erneut starten."));
        EXPECT_EQ(snapshotInstallation(), oldRelease);
    }
    int lateReader = SQLITE_OK;
    const RunCounts run = runInProcess([&](const QString& step) {
        if (step == QStringLiteral("journal written"))
            lateReader = DatabaseReader("dbs/sy-b.sql").beginReading();
    });
    EXPECT_EQ(lateReader & 0xff, SQLITE_BUSY);
    EXPECT_EQ(run.finished, 0);
    const InstallationSnapshot installed = snapshotInstallation();
    EXPECT_EQ(installed, newRelease) << snapshotDifference(newRelease, installed).toStdString();
}

// A rename that fails once the targets have moved aside (a file held a moment by a virus
// scanner) is tried again within the run; one that keeps failing leaves the old executable
// and version in place and a journal that the next start completes.
TEST_F(UpdateKillTest, AFailureAfterTheFirstMoveIsCompletedOrLeavesTheProgramStartable)
{
    const InstallationSnapshot newRelease = newReleaseSnapshot();
    const std::filesystem::path stagedLogo = "res/AppLogo.png.quendix-update";
    for (const int refusals : {1, 1000}) {
        SCOPED_TRACE(refusals);
        ASSERT_NO_FATAL_FAILURE(installOldRelease());
        int refused = 0;
        setFileCallRule([&](FileCall call, const std::filesystem::path& from,
                            const std::filesystem::path&) -> std::error_code {
            if (call == FileCall::Move && from.lexically_normal() == stagedLogo &&
                refused < refusals) {
                ++refused;
                return std::make_error_code(std::errc::permission_denied);
            }
            return {};
        });
        ::testing::internal::CaptureStdout();
        const RunCounts run = runInProcess();
        const std::string log = ::testing::internal::GetCapturedStdout();
        setFileCallRule({});

        if (refusals == 1) {
            EXPECT_EQ(run.finished, 0);
            const InstallationSnapshot installed = snapshotInstallation();
            EXPECT_EQ(installed, newRelease)
                << snapshotDifference(newRelease, installed).toStdString();
            continue;
        }
        EXPECT_EQ(run.finished, 2000);
        EXPECT_EQ(refused, 3) << "three tries";
        EXPECT_NE(log.find("update error: the update is not complete; starting the updater again "
                           "completes it\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(run.lastStatus, QStringLiteral("Das Update ist noch nicht abgeschlossen. Bitte "
                                                 "den Updater erneut starten, er schließt es ab."));
        EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), oldExecutable);
        EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.0");
        EXPECT_EQ(fileContent(QStringLiteral("res/AppLogo.png")), oldLogo);
        ASSERT_EQ(recoverInterruptedUpdate("."), RecoveryOutcome::Consistent);
        const InstallationSnapshot recovered = snapshotInstallation();
        EXPECT_EQ(recovered, newRelease) << snapshotDifference(newRelease, recovered).toStdString();
    }
}

// Control characters grow sixfold in the journal's JSON: a command file within its cap whose
// journal no recovery would read is refused before anything moves.
TEST_F(UpdateKillTest, AReleaseWhoseJournalWouldBeTooLargeIsRefusedBeforeAnythingMoves)
{
    ASSERT_NO_FATAL_FAILURE(installOldRelease());
    const InstallationSnapshot oldRelease = snapshotInstallation();
    server.publishRelease(
        QStringLiteral("1.5"),
        commandFile + "sql_command_main::SELECT '" + QByteArray(3 * 1024 * 1024, '\x01') + "'\n",
        newExecutable);
    ::testing::internal::CaptureStdout();
    const RunCounts refused = runInProcess();
    const std::string log = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(refused.finished, 1000);
    EXPECT_NE(log.find("update error: update.journal would be larger than 16 MiB\n"),
              std::string::npos)
        << log.substr(0, 500);
    EXPECT_EQ(refused.commitSteps, 0);
    EXPECT_EQ(snapshotInstallation(), oldRelease);
}

// Whatever lies at a staged name, a link to a file elsewhere included, is replaced, never
// written through; the new executable keeps the old one's permission bits.
TEST_F(UpdateKillTest, LinksAtStagedNamesAreNotFollowedAndTheExecutableStaysRunnable)
{
    namespace fs = std::filesystem;
    ASSERT_NO_FATAL_FAILURE(installOldRelease());
    const fs::path outside = directory.outsidePath().toStdString();
    writeFile(QString::fromStdString((outside / "secret").string()), "outside");
    writeFile(QString::fromStdString((outside / "other").string()), "other");
    fs::create_symlink(outside / "secret", "res/AppLogo.png.quendix-update");
    std::error_code crossDevice;
    fs::create_hard_link(outside / "other", "version.quendix-update", crossDevice);
    if (crossDevice)
        fs::create_symlink(outside / "other", "version.quendix-update");
    const fs::perms runnable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
    fs::permissions("Quendix.exe", runnable);

    EXPECT_EQ(runInProcess().finished, 0);

    EXPECT_EQ(fileContent(QString::fromStdString((outside / "secret").string())), "outside");
    EXPECT_EQ(fileContent(QString::fromStdString((outside / "other").string())), "other");
    EXPECT_EQ(fileContent(QStringLiteral("res/AppLogo.png")), newLogo);
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), newExecutable);
    EXPECT_EQ(fs::status("Quendix.exe").permissions() & fs::perms::all, runnable);
}

// A folder swapped for a link to elsewhere while its file downloads: nothing stays there and
// the run commits nothing.
TEST_F(UpdateKillTest, AFolderSwappedDuringItsDownloadReceivesNothing)
{
    namespace fs = std::filesystem;
    ASSERT_NO_FATAL_FAILURE(installOldRelease());
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("docs/manual")));
    const InstallationSnapshot oldRelease = snapshotInstallation();
    const fs::path elsewhere = fs::path(directory.outsidePath().toStdString()) / "elsewhere";
    fs::create_directory(elsewhere);
    Updater updater(server.baseUrl(), server.settings());
    QObject::connect(&updater, &Updater::update_progress, [&](int, int, const QString& status) {
        if (status == QStringLiteral("Lege Datei docs/manual/handbuch.pdf an ...")) {
            fs::rename("docs/manual", "docs/manual-moved");
            fs::create_directory_symlink(elsewhere, "docs/manual");
        }
    });
    int finished = -1;
    QObject::connect(&updater, &Updater::update_finished, [&](int errors) { finished = errors; });
    updater.update();

    EXPECT_EQ(finished, 1000);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    fs::remove("docs/manual");
    fs::rename("docs/manual-moved", "docs/manual");
    EXPECT_EQ(snapshotInstallation(), oldRelease);
}

}  // namespace
}  // namespace quendix::testing
