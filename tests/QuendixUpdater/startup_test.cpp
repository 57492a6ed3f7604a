// The start-up as a whole process. Two programs serve:
//  - the real QuendixUpdater, built with a release base URL on which nothing listens, so
//    that its check fails at once and it shows that the server could not be reached (in the
//    place of the up-to-date heading); it offers no way to close it from outside,
//    so these tests end it once Qt has painted its window;
//  - startup_driver, which runs the same start-up function with a scripted user who closes
//    the window, so that the clean stop and its exit code show.
#include "release_server.h"
#include "scratch_directory.h"

#include <quendix/update/file_fingerprint.h>
#include <quendix/update/staging_record.h>
#include <quendix/update/update_journal.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <set>

#include <sqlite3.h>

namespace quendix::testing {
namespace {

// Guards against a hang only; a passing run takes a few seconds.
constexpr int processTimeoutMs = 120'000;

const QByteArray hallo = "Hallo\n";

QByteArray logOf(const QString& directory)
{
    return fileContent(directory + QStringLiteral("/logs/error.log"));
}

QProcessEnvironment offscreenEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

struct ProcessRun {
    bool windowPainted = false;  // the real program only
    bool finished = false;       // by itself, within the guard
    int exitCode = -1;
    QByteArray console;  // standard output and standard error that reached the console
};

// Qt's painting debug output (which lands in the log like every other message) names the
// widgets it paints: the up-to-date heading (here saying that the server could not be
// reached) in this start's part of the log means that the window is up and has checked the
// versions.
ProcessRun runRealProgram(const QString& directory, const QStringList& arguments = {})
{
    QProcess program;
    program.setWorkingDirectory(directory);
    QProcessEnvironment environment = offscreenEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("qt.widgets.painting=true"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(UNREACHABLE_UPDATER_PATH), arguments);
    const qsizetype earlierLog = QFileInfo(directory + QStringLiteral("/logs/error.log")).size();
    ProcessRun run;
    for (int waited = 0; waited < processTimeoutMs && !run.windowPainted && !run.finished;
         waited += 50) {
        run.finished = program.waitForFinished(50);
        run.windowPainted = logOf(directory).mid(earlierLog).contains("name=\"label1_noupdate\"");
    }
    if (run.finished) {
        run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    } else {
        program.kill();
        program.waitForFinished(processTimeoutMs);
    }
    run.console = program.readAllStandardOutput() + program.readAllStandardError();
    return run;
}

ProcessRun runDriverIn(const QString& directory, const char* scenario, const QString& baseUrl,
                       const QString& caFile)
{
    QProcess driver;
    driver.setWorkingDirectory(directory);
    driver.setProcessEnvironment(offscreenEnvironment());
    driver.start(QStringLiteral(STARTUP_DRIVER_PATH),
                 {QString::fromLatin1(scenario), baseUrl, caFile});
    ProcessRun run;
    run.finished = driver.waitForFinished(processTimeoutMs);
    if (!run.finished) {
        driver.kill();
        driver.waitForFinished(processTimeoutMs);
    }
    if (run.finished && driver.exitStatus() == QProcess::NormalExit)
        run.exitCode = driver.exitCode();
    run.console = driver.readAllStandardOutput() + driver.readAllStandardError();
    return run;
}

// Only the start-up writes this line, so counting it counts starts.
qsizetype hallos(const QByteArray& log)
{
    return log.split('\n').count("Hallo");
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        writeFile(path("Quendix.exe"), "installed");
    }
    QString path(const QString& relative = {}) const
    {
        return relative.isEmpty() ? directory.path() : directory.filePath(relative);
    }

    QTemporaryDir directory;
};

TEST_F(StartupTest, FirstStartPreparesTheDirectoryAndLogsHallo)
{
    const ProcessRun run = runRealProgram(path());

    ASSERT_TRUE(run.windowPainted);
    EXPECT_TRUE(QFileInfo(path("logs")).isDir());
    EXPECT_TRUE(QFileInfo(path("dbs")).isDir());
    EXPECT_TRUE(logOf(path()).startsWith(hallo));
    EXPECT_EQ(hallos(logOf(path())), 1);
    EXPECT_EQ(run.console, QByteArray());  // nothing goes to a console
}

TEST_F(StartupTest, EveryStartAppendsToTheLog)
{
    ASSERT_TRUE(QDir(path()).mkpath(QStringLiteral("logs")));
    ASSERT_TRUE(QDir(path()).mkpath(QStringLiteral("dbs")));
    writeFile(path("logs/error.log"), "earlier line\n");
    writeFile(path("dbs/main_db.sql"), "kept as it is");

    ASSERT_TRUE(runRealProgram(path()).windowPainted);
    const QByteArray afterFirst = logOf(path());
    ASSERT_TRUE(runRealProgram(path()).windowPainted);

    EXPECT_TRUE(afterFirst.startsWith("earlier line\n" + hallo));
    EXPECT_TRUE(logOf(path()).startsWith(afterFirst));
    EXPECT_EQ(hallos(logOf(path())), 2);
    EXPECT_EQ(fileContent(path("dbs/main_db.sql")), "kept as it is");
}

TEST_F(StartupTest, ArgumentsChangeNothing)
{
    // Each of these would change Qt's start, or stop it, if the program passed them on.
    const ProcessRun run =
        runRealProgram(path(), {"-platform", "nosuchplatform", "-style", "nosuchstyle", "--help",
                                "-reverse", "--version"});

    ASSERT_TRUE(run.windowPainted);
    EXPECT_TRUE(logOf(path()).startsWith(hallo));
    EXPECT_EQ(hallos(logOf(path())), 1);
    EXPECT_FALSE(logOf(path()).contains("nosuch"));
    EXPECT_EQ(run.console, QByteArray());
}

TEST_F(StartupTest, EndsWithoutAWindowWhenTheLogCannotBeCreated)
{
    const struct {
        const char* name;
        const char* blockedDirectory;  // a directory where a file belongs
        const char* blockingFile;      // a file where a directory belongs
    } cases[] = {{"log file is a directory", "logs/error.log", nullptr},
                 {"logs is a file", nullptr, "logs"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir scratch;
        ASSERT_TRUE(scratch.isValid());
        if (c.blockedDirectory) {
            ASSERT_TRUE(QDir(scratch.path()).mkpath(QString::fromLatin1(c.blockedDirectory)));
        }
        if (c.blockingFile)
            writeFile(scratch.filePath(QString::fromLatin1(c.blockingFile)), "not a directory");

        const ProcessRun run = runRealProgram(scratch.path());

        ASSERT_TRUE(run.finished);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_FALSE(run.windowPainted);
    }
}

// A commit that a crash interrupted after its journal was written is finished before the
// window exists; what an interrupted staging left is deleted.
TEST_F(StartupTest, AStartFinishesAnInterruptedUpdateBeforeTheWindowShows)
{
    ASSERT_TRUE(QDir().mkpath(path("res")));
    writeFile(path("Quendix.exe"), "old");
    writeFile(path("version"), "version=1.0");
    writeFile(path("Quendix.exe.quendix-update"), "new");
    writeFile(path("version.quendix-update"), "version=1.5");
    writeFile(path("res/left.png.quendix-update"), "from a staging that never committed");
    ASSERT_TRUE(
        recordStagedFile(path().toStdString(), QStringLiteral("res/left.png.quendix-update"))
            .done());
    const UpdateJournal journal{
        QStringLiteral("1.5"), 7, {QStringLiteral("Quendix.exe"), QStringLiteral("version")}, {}};
    ASSERT_EQ(writeUpdateJournal(path().toStdString(), journal), std::error_code());

    const ProcessRun run = runRealProgram(path());

    ASSERT_TRUE(run.windowPainted);
    EXPECT_EQ(fileContent(path("Quendix.exe")), "new");
    EXPECT_EQ(fileContent(path("version")), "version=1.5");
    EXPECT_EQ(ScratchWorkingDirectory::entries(path()).filter(QStringLiteral("quendix-")),
              QStringList());
    EXPECT_FALSE(QFile::exists(path("update.journal")));
    EXPECT_FALSE(QFile::exists(path("update.staged")));
    EXPECT_TRUE(logOf(path()).startsWith(hallo));
}

class StartupDriverTest : public StartupTest {
protected:
    void SetUp() override
    {
        StartupTest::SetUp();
        ASSERT_FALSE(server.baseUrl().isEmpty()) << server.startError().toStdString();
        server.publishVersion("version=1.5");
    }
    ProcessRun runDriver(const char* scenario) const
    {
        return runDriverIn(path(), scenario, server.baseUrl(), server.caFile());
    }

    ReleaseServer server;
};

QByteArray logoPng()
{
    QImage logo(16, 16, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    return png;
}

TEST_F(StartupDriverTest, ClosingTheWindowEndsTheProcessWithExitCodeZero)
{
    const struct {
        const char* name;
        QByteArray iconFile;  // empty: no file
        const char* reported;
    } cases[] = {{"no icon file", {}, "icon=none\n"},
                 {"a PNG icon", logoPng(), "icon=set\n"},
                 {"no image", "not an image", "icon=none\n"},
                 {"a truncated PNG", logoPng().chopped(20), "icon=none\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(path("res")));
        writeFile(path("Quendix.exe"), "installed");
        if (!c.iconFile.isEmpty())
            writeFile(path("res/AppLogo.png"), c.iconFile);

        const ProcessRun run = runDriver("close");

        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(fileContent(path("driver-report.txt")), c.reported);
        EXPECT_TRUE(logOf(path()).startsWith(hallo));
        EXPECT_FALSE(logOf(path()).contains("AppLogo"));
        EXPECT_FALSE(logOf(path()).contains("libpng"));
        EXPECT_EQ(run.console, QByteArray());
    }
}

TEST_F(StartupDriverTest, LinesFromBothThreadsReachTheLogWhole)
{
    const ProcessRun run = runDriver("log-from-both-threads");

    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    std::set<QByteArray> expected;
    for (int i = 0; i < 300; ++i)
        for (const char* thread : {"main", "worker"})
            expected.insert(QByteArray(thread) + " line " + QByteArray::number(i) + ' ' +
                            QByteArray(200, thread[0]));
    std::set<QByteArray> whole;
    for (const QByteArray& line : logOf(path()).split('\n')) {
        if (expected.count(line)) {
            whole.insert(line);
        } else {
            EXPECT_FALSE(line.contains(" line ") || line.contains("mmmmm") ||
                         line.contains("wwwww"))
                << line.toStdString();
        }
    }
    EXPECT_EQ(whole.size(), expected.size());
    EXPECT_EQ(run.console, QByteArray());
}

TEST_F(StartupDriverTest, ClosingDuringADownloadStopsTheRunCleanly)
{
    const QByteArray oldExecutable = patternBytes(40'000, 'o');
    ASSERT_TRUE(QDir(path()).mkpath(QStringLiteral("dbs")));
    writeFile(path("Quendix.exe"), oldExecutable);
    writeFile(path("version"), "version=1.4");
    server.publishRelease(QStringLiteral("1.5"), "# nothing but the executable\n",
                          patternBytes(400'000, 'n'));
    // The download then hangs far longer than the guard unless the run is stopped.
    server.setFault(QStringLiteral("releases/1.5/Quendix.exe"), {{"stall_after", 30'000}});

    const ProcessRun run = runDriver("close-during-download");

    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(fileContent(path("driver-report.txt")), "closing during the download\n");
    EXPECT_EQ(fileContent(path("Quendix.exe")), oldExecutable);
    EXPECT_EQ(fileContent(path("version")), "version=1.4");
    // No temporary file of the download is left behind.
    EXPECT_EQ(ScratchWorkingDirectory::entries(path()),
              QStringList({"Quendix.exe", "dbs", "dbs/main_db.sql", "driver-report.txt", "logs",
                           "logs/error.log", "version"}));
}

}  // namespace
}  // namespace quendix::testing

namespace quendix::testing {
namespace {

// Outside an installation the window refuses at once, and the folder gets nothing but the
// error log (the report file is the test driver's own).
TEST_F(StartupDriverTest, AFolderWithoutVersionAndQuendixExeIsNotUpdated)
{
    QFile::remove(path("Quendix.exe"));

    const ProcessRun run = runDriver("report-state");

    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(fileContent(path("driver-report.txt")),
              "label: Bitte im Ordner der Quendix-Installation starten.\n"
              "label: Kein Update möglich\n"
              "label: Der Updater wurde nicht in einer Quendix-Installation gestartet.\n"
              "no update offered\n");
    EXPECT_EQ(ScratchWorkingDirectory::entries(path()),
              QStringList({"driver-report.txt", "logs", "logs/error.log"}));
    // Qt may add its own lines about the environment after these.
    EXPECT_TRUE(logOf(path()).startsWith(hallo +
                                         "update refused: the working directory holds neither "
                                         "version nor Quendix.exe, so it is no Quendix "
                                         "installation\n"))
        << logOf(path()).toStdString();
}

// A commit that the recovery cannot complete (a database browser holds a school year's
// database in a read transaction) is never shown as finished: no update is offered over it,
// the old executable and version stand, and a start after the browser closed completes it.
TEST_F(StartupDriverTest, AnUnfinishedUpdateIsShownAsSuchUntilAStartCompletesIt)
{
    ASSERT_TRUE(QDir(path()).mkpath(QStringLiteral("dbs")));
    writeFile(path("version"), "version=1.4");
    writeFile(path("version.quendix-update"), "version=1.5");
    sqlite3* browser = nullptr;
    ASSERT_EQ(sqlite3_open(qPrintable(path("dbs/sj.sql")), &browser), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(browser, "CREATE TABLE t (a)", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::filesystem::path root = path().toStdString();
    const UpdateJournal journal{
        QStringLiteral("1.5"),
        7,
        {JournalFile(QStringLiteral("version"), fingerprintOf(root / "version.quendix-update"))},
        {{{QStringLiteral("dbs/sj.sql")}, {QStringLiteral("INSERT INTO t VALUES (1)")}}}};
    ASSERT_EQ(writeUpdateJournal(root, journal), std::error_code());
    ASSERT_EQ(sqlite3_exec(browser, "BEGIN; SELECT * FROM t", nullptr, nullptr, nullptr),
              SQLITE_OK);

    const ProcessRun held = runDriver("report-state");

    ASSERT_TRUE(held.finished);
    EXPECT_EQ(fileContent(path("driver-report.txt")),
              "label: Das letzte Update konnte nicht abgeschlossen werden.\nBitte den "
              "Administrator rufen – Details in logs/error.log.\n"
              "label: Update nicht abgeschlossen\n"
              "label: Quendix kann erst nach dem Abschluss wieder arbeiten.\n"
              "no update offered\n");
    EXPECT_EQ(fileContent(path("Quendix.exe")), "installed");
    EXPECT_EQ(fileContent(path("version")), "version=1.4");
    EXPECT_TRUE(QFile::exists(path("update.journal")));

    sqlite3_close(browser);
    const ProcessRun released = runDriver("report-state");

    ASSERT_TRUE(released.finished);
    EXPECT_TRUE(fileContent(path("driver-report.txt")).endsWith("no update offered\n"));
    EXPECT_EQ(fileContent(path("version")), "version=1.5");
    EXPECT_FALSE(QFile::exists(path("update.journal")));
}

// A missing version file alone still reads as version 0.0: the planning program is there.
TEST_F(StartupDriverTest, AnInstallationWithoutVersionFileIsOfferedTheRelease)
{
    const ProcessRun run = runDriver("report-state");

    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(fileContent(path("driver-report.txt")),
              "label: Eine neue Version ist verfügbar!\n"
              "label: Installierte Version: 0.0\n"
              "label: Neue Version: 1.5\n"
              "update offered\n");
}

}  // namespace
}  // namespace quendix::testing
