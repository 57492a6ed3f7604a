/*
 * Runs whole updates of a scratch installation against a local release server and compares
 * progress, error count, log and files with the expected outcome. An installation starts at
 * version 1.0 with the old executable; a test publishes a command file and a new executable, adds
 * faults if it needs them, runs the updater and then looks at the disk. The counts tell how far a
 * run got: 1000 for a failed version check or command step, 2000 for the executable and commit
 * step, and 1 for a short record or a rejected statement.
 */
#include "emulated_sharing.h"
#include "installation_and_server.h"
#include "installation_snapshot.h"
#include "progress_rule.h"
#include "update_run_capture.h"

#include <QuendixUpdater/run/updater.h>
#include <quendix/db/main_db.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quendix::testing {
namespace {

// The two differ in size and in the letter they are made from, so comparing contents tells the old
// executable from the new one.
const QByteArray oldExecutable = patternBytes(150'000, 'o');
// Has to stand above runFailureCases, whose initialization reads newExecutable.size(): within one
// source file such objects are initialized in the order of their definitions.
const QByteArray newExecutable = patternBytes(200'000, 'n');

// An ASSERT that fails returns from this helper and not from the test that called it, so the test
// would go on with fewer years registered.
void registerSchoolYears(const QStringList& ids)
{
    mainDB registry;
    for (const QString& id : ids)
        ASSERT_TRUE(registry.insert_new_object(object_school_year(id, id, 2024, {33, 34}, 1, 0)));
}

// True when the registry still accepts `statement`, i.e. no run has applied it yet.
bool registryAccepts(const QString& statement)
{
    // An accepted statement is really carried out: afterwards the table exists and the same CREATE
    // TABLE would be refused. Ask once per statement, and after the run under test.
    return mainDB().execute_sql(statement);
}

QStringList workingDirectoryEntries()
{
    return ScratchWorkingDirectory::entries();
}

// dbs/main_db.sql belongs here because a run that gets past the version check opens the registry.
// A run that ends at that check does not add the file, as the certificate test shows.
const QStringList untouchedEntries{QStringLiteral("Quendix.exe"), QStringLiteral("dbs"),
                                   QStringLiteral("dbs/main_db.sql"), QStringLiteral("version")};

// The lists are compared as a whole, so both need the same order. Sorting goes by character code:
// adding "a" gives Quendix.exe, a, dbs, dbs/main_db.sql, version, with the capital Q first.
QStringList untouchedEntriesAnd(QStringList added)
{
    added += untouchedEntries;
    added.sort();
    return added;
}

// GoogleTest builds the fixture anew for each test, so a test starts with the old executable in
// place and `commands` empty.
class UpdateRunTest : public InstallationAndServer {
protected:
    UpdateRunTest() : InstallationAndServer({.executable = oldExecutable}) {}

    // Keeps the command file as well as publishing it, because expectedProgress needs the same
    // bytes to work out the reports. A test that publishes on the server directly leaves
    // `commands` as it was.
    void release(const QByteArray& commandFile)
    {
        commands = commandFile;
        server.publishRelease(QStringLiteral("1.5"), commands, newExecutable);
    }

    // The settings come from the server so that the updater trusts its certificate; a server it
    // does not trust is treated as if it had not answered.
    std::unique_ptr<Updater> makeUpdater() const
    {
        return std::make_unique<Updater>(server.baseUrl(), server.settings());
    }

    static CapturedRun run(Updater& updater) { return runUpdate(updater); }

    // The temporary updater lives to the end of the full expression, thus until the run has
    // returned. A test that needs the same updater for a second run has to hold it itself.
    CapturedRun runOnce() const { return run(*makeUpdater()); }

    // Looks at the executable and the version file. Whether the databases are unchanged has to be
    // asked separately, with registryAccepts or a snapshot.
    void expectNothingInstalled() const
    {
        EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), oldExecutable);
        EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.0");
    }

    QByteArray commands;  // the command file last released
};

TEST_F(UpdateRunTest, ReportsTheExampleRunStepByStepAndInstallsTheRelease)
{
    release("path::a\nsql_command_main::CREATE TABLE x (a)\n");

    const CapturedRun result = runOnce();

    // The executable arrives before the first statement.
    const Reports expected =
        expectedProgress(commands, {"Lege Pfad a an ...", "Download der neuen Version...",
                                    "Installieren der neuen Version...", "Update main.sql..."});
    EXPECT_EQ(result.reports, expected);
    // Comparing with a one-element vector checks two things: update_finished came exactly once,
    // and it carried no errors.
    EXPECT_EQ(result.finished, std::vector<int>{0});
    EXPECT_EQ(result.log, "");
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), newExecutable);
    EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.5");
    // Refused because the table is there, which shows that the statement was committed.
    EXPECT_FALSE(registryAccepts(QStringLiteral("CREATE TABLE x (a)")));
    EXPECT_EQ(workingDirectoryEntries(), untouchedEntriesAnd({QStringLiteral("a")}));
}

TEST_F(UpdateRunTest, ACommandFileOfCommentsOnlyInstallsTheReleaseUnderItsVersionText)
{
    // The version text reads 2 while the release is published under 2.0: the run has to bring the
    // number into that form to find the release, and it writes the same form to the version file.
    server.publishVersion("version=2\n");
    server.publishRelease(QStringLiteral("2.0"), "# nothing to do\n\n# really\n", newExecutable);

    const CapturedRun result = runOnce();

    EXPECT_EQ(result.finished, std::vector<int>{0});
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), newExecutable);
    EXPECT_EQ(fileContent(QStringLiteral("version")), "version=2.0");
}

// Everything else is carried out and then undone: only the new directory stays.
TEST_F(UpdateRunTest, ShortFileRecordsAreCountedAndLoggedAndTheRunChangesNothing)
{
    server.publish(QStringLiteral("data/a.txt"), "payload");
    // A file record needs three fields. file::short;only has two, so it adds 1 to the count and is
    // logged as it stands, while the records around it are still carried out.
    release(
        "path::d\nfile::data/a.txt;d/a.txt;x\nfile::short;only\nsql_command_main::CREATE TABLE t "
        "(a)\n");

    const CapturedRun result = runOnce();

    EXPECT_EQ(result.finished, std::vector<int>{1});
    EXPECT_EQ(result.log, "file::short;only\n");
    // The statement's report follows the path's and the data file's; a short record has none.
    EXPECT_EQ(result.reports,
              expectedProgress(commands, {"Lege Pfad d an ...", "Lege Datei d/a.txt an ...",
                                          "Update main.sql..."}));
    EXPECT_EQ(workingDirectoryEntries(), untouchedEntriesAnd({QStringLiteral("d")}));
    // Accepted although the statement was reported: its table was rolled back with the rest.
    EXPECT_TRUE(registryAccepts(QStringLiteral("CREATE TABLE t (a)")));
    // The reports above hold no download, so with a short record in the command file the run did
    // not get as far as the executable.
    expectNothingInstalled();
}

// The carriage return stays in the path, and no file name may hold one.
TEST_F(UpdateRunTest, InACrLfFileTheCarriageReturnStaysInPathsAndLoggedLines)
{
    release("path::d\r\nfile::short;x\r\n");

    const CapturedRun result = runOnce();

    // 1000 because the directory cannot be made, and 1 for the short record, whose second field is
    // x followed by the carriage return.
    EXPECT_EQ(result.finished, std::vector<int>{1000 + 1});
    // The short record stands second in the command file but is logged first, ahead of the path's
    // failure.
    EXPECT_EQ(result.log,
              "file::short;x\r\npath with a character not allowed in file names (a CR at its "
              "end: the command file has CR LF line ends; save it with LF): d\\x0d\n");
    EXPECT_EQ(result.reports, expectedProgress(commands, {"Lege Pfad d\r an ..."}));
    EXPECT_EQ(workingDirectoryEntries(), untouchedEntries);
}

// The second "later" is rejected because the first one stands in the run's transaction;
// at the end the transaction is rolled back as a whole.
TEST_F(UpdateRunTest, ARejectedRegistryStatementUndoesOnlyItselfUntilTheRunIsRolledBack)
{
    release(
        "sql_command_main::CREATE TABLE later (x)\nsql_command_main::CREATE TABLE object (x)\n"
        "sql_command_main::CREATE TABLE later (x)\n");

    const CapturedRun result = runOnce();

    // Two rejections, one point each: the registry already has a table named object, and the first
    // statement has just made later.
    EXPECT_EQ(result.finished, std::vector<int>{2});
    EXPECT_EQ(result.log,
              "main DB error\n"
              "rejected in dbs/main_db.sql, release 1.5, SQLite: table object already exists "
              "(1); statement: CREATE TABLE object (x)\n"
              "main DB error\n"
              "rejected in dbs/main_db.sql, release 1.5, SQLite: table later already exists (1); "
              "statement: CREATE TABLE later (x)\n");
    // The first CREATE TABLE later had succeeded, so this is accepted just because the rollback
    // took that table back too.
    EXPECT_TRUE(registryAccepts(QStringLiteral("CREATE TABLE later (x)")));
    EXPECT_EQ(workingDirectoryEntries(), untouchedEntries);
    expectNothingInstalled();
}

TEST_F(UpdateRunTest, ASchoolYearStatementRunsOnEveryDatabaseAndEachRejectionCounts)
{
    registerSchoolYears({QStringLiteral("sy-a"), QStringLiteral("sy-b"), QStringLiteral("sy-c")});
    release(
        "sql_command_school_year::CREATE TABLE extra (a)\nsql_command_school_year::CREATE TABLE "
        "extra (a)\n");

    const CapturedRun result = runOnce();

    // The first statement succeeds on all three databases and the second is refused on all three:
    // 0 + 3 = 3 errors.
    EXPECT_EQ(result.finished, std::vector<int>{3});
    EXPECT_EQ(result.log,
              "DB sy error\n"
              "rejected in dbs/sy-a.sql, release 1.5, SQLite: table extra already exists (1); "
              "statement: CREATE TABLE extra (a)\n"
              "DB sy error\n"
              "rejected in dbs/sy-b.sql, release 1.5, SQLite: table extra already exists (1); "
              "statement: CREATE TABLE extra (a)\n"
              "DB sy error\n"
              "rejected in dbs/sy-c.sql, release 1.5, SQLite: table extra already exists (1); "
              "statement: CREATE TABLE extra (a)\n");
    // The executable arrives before the first statement, so its reports come first; a
    // statement reports once for all its databases.
    EXPECT_EQ(result.reports,
              expectedProgress(
                  commands, {"Download der neuen Version...", "Installieren der neuen Version...",
                             "Update school_year dbs...", "Update school_year dbs..."}));
    // The rollback takes back the statements, not the database files.
    for (const char* id : {"sy-a", "sy-b", "sy-c"})
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral("dbs/%1.sql").arg(id))) << id;
    // The executable had been downloaded by then, as the reports show, yet the rejected statements
    // keep it from being put in place.
    expectNothingInstalled();
}

TEST_F(UpdateRunTest, WithoutSchoolYearsTheirStatementsAreReportedButRunNowhere)
{
    // Text that SQLite would reject: had it run on a database, the count would be above 0.
    release("sql_command_school_year::THIS IS NOT SQL\n");

    const CapturedRun result = runOnce();

    EXPECT_EQ(result.finished, std::vector<int>{0});
    EXPECT_EQ(result.reports, expectedProgress(commands, {"Download der neuen Version...",
                                                          "Installieren der neuen Version...",
                                                          "Update school_year dbs..."}));
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), newExecutable);
}

// Each request waits in an event loop of its own, which also delivers calls queued meanwhile:
// a check or a run called again there returns at once and leaves the one under way alone.
TEST_F(UpdateRunTest, ACheckOrRunCalledAgainWhileOneWaitsReturnsAtOnce)
{
    release("sql_command_main::CREATE TABLE x (a)\n");
    const std::unique_ptr<Updater> updater = makeUpdater();
    Updater* const target = updater.get();
    int versionsTold = 0;
    QObject::connect(target, &Updater::get_version, [&] { ++versionsTold; });
    int callsAgain = 0;
    // The call is posted to the updater's thread, which is this one, and stays pending until a
    // request's event loop delivers it. `call` is captured by value because the reference may be
    // dead by then: the argument is a temporary of the calling line, while the posted lambda runs
    // later.
    const auto callAgainWhileWaiting = [&](const std::function<void()>& call) {
        QMetaObject::invokeMethod(
            target,
            [&callsAgain, call] {
                ++callsAgain;
                call();
            },
            Qt::QueuedConnection);
    };

    // Posted before the blocking call, so that it is already pending when the check starts to
    // wait.
    callAgainWhileWaiting([target] { target->check_for_updates(); });
    target->check_for_updates();
    // 1 shows that the second check was delivered during the first one; without this, the single
    // version signal below would prove nothing.
    EXPECT_EQ(callsAgain, 1);
    EXPECT_EQ(versionsTold, 1);

    callAgainWhileWaiting([target] { target->update(); });
    const CapturedRun result = run(*updater);
    EXPECT_EQ(callsAgain, 2);
    EXPECT_EQ(result.finished, std::vector<int>{0});
    // One start line and one end line: the inner update() opened no run of its own.
    EXPECT_EQ(result.runLines.size(), 2U);
    EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.5");
    EXPECT_FALSE(registryAccepts(QStringLiteral("CREATE TABLE x (a)")));
}

// Without a readable released version there is nothing newer to install: no database is
// opened and no release address is tried.
TEST_F(UpdateRunTest, AnUnreachableServerCounts1000AndChangesNothing)
{
    // With a year registered, opening its database would show up as a new file in the list.
    registerSchoolYears({QStringLiteral("sy-a")});
    const QStringList before = workingDirectoryEntries();
    // Port 1 on the loopback address, where the connection has to be refused, as the log line
    // below requires.
    Updater updater(QStringLiteral("https://127.0.0.1:1"), server.settings());

    const CapturedRun result = run(updater);

    EXPECT_EQ(result.finished, std::vector<int>{1000});
    // The run stops after its second report, with the total still at the 10 it started from.
    EXPECT_EQ(result.reports,
              (Reports{{0, 10, "Checke Version..."}, {1, 10, "Hohle Updateinformationen..."}}));
    EXPECT_EQ(result.log,
              "download failed for config/version: connect failed to 127.0.0.1:1: Connection "
              "refused\n");
    EXPECT_EQ(workingDirectoryEntries(), before);
    expectNothingInstalled();
}

TEST_F(UpdateRunTest, AnUntrustedCertificateIsTreatedAsNoResponse)
{
    ReleaseServer impostor(ReleaseServer::Certificate::Untrusted);
    ASSERT_FALSE(impostor.baseUrl().isEmpty()) << impostor.startError().toStdString();
    impostor.publishVersion("version=1.5");
    // The release is complete and would make a directory, so accepting this server would show as a
    // new entry and a new executable.
    impostor.publishRelease(QStringLiteral("1.5"), "path::planted\n", newExecutable);
    // Trusting the regular server's CA only, as an installation trusts its authorities.
    Updater updater(impostor.baseUrl(), server.settings());

    // 0.0 stands for no readable version, and is not newer than the installed 1.0.
    EXPECT_EQ(updater.get_new_version(), 0.0);
    const CapturedRun result = run(updater);

    EXPECT_EQ(result.finished, std::vector<int>{1000});
    EXPECT_EQ(result.reports.size(), 2u);
    expectNothingInstalled();
    // dbs/main_db.sql is absent here, unlike in untouchedEntries: the run ended before it opened
    // the registry.
    EXPECT_EQ(workingDirectoryEntries(),
              (QStringList{QStringLiteral("Quendix.exe"), QStringLiteral("dbs"),
                           QStringLiteral("version")}));
}

// A run that fails in its command step or its executable step: it counts that step, reports
// the steps up to the failing one, and leaves the installation as it was, the directories that
// the command step made aside.
struct RunFailureCase {
    // Also becomes the last part of the test's name, so it has to be unique and made of letters,
    // digits and underscores.
    const char* name;
    QByteArray commands;
    std::vector<std::pair<QString, QByteArray>> served{};  // besides the release's own files
    // By remote path: a status to answer with, or the number of bytes after which the transfer is
    // dropped.
    std::vector<std::pair<QString, QJsonObject>> faults{};
    std::vector<std::pair<QString, QByteArray>> localFiles{};  // in place before, unchanged after
    // 1000 for the command step or 2000 for the executable step, plus 1 per short record: two of
    // them give 1002.
    int count;
    RunFailure failure;
    std::vector<std::string> steps{};  // after the command file was read
    const char* log = nullptr;         // checked where not null
    QStringList kept{};                // besides the installation's own entries
    const char* statement = nullptr;   // of the command file, which must not have run
    friend void PrintTo(const RunFailureCase& c, std::ostream* out) { *out << c.name; }
};

// The transfers are cut in the middle: 50,000 of 100,000 bytes for the data file, 200,000 / 2 =
// 100,000 for the executable. A cut transfer gets further than a 404, and the steps differ
// accordingly: the missing data file has no report at all, the cut one has its "Lege Datei" line;
// the executable answered with 404 stops at "Download", the cut one also reaches "Installieren".
const RunFailureCase runFailureCases[] = {
    {.name = "FileIntoAMissingDirectoryStopsBeforeAnyStatement",
     .commands = "file::data/a.txt;nowhere/a.txt;x\nsql_command_main::CREATE TABLE t (a)\n",
     .served = {{QStringLiteral("data/a.txt"), "payload"}},
     .count = 1000,
     .failure = RunFailure::CannotWrite,
     .steps = {"Lege Datei nowhere/a.txt an ..."},
     .statement = "CREATE TABLE t (a)"},
    // Counted 1000 plus one per short record; no file was begun.
    {.name = "ShortRecordsAndAMissingDataFileWriteNothing",
     .commands = "file::a;b\nfile::c\nfile::data/missing.txt;m.txt;x\n"
                 "sql_command_main::CREATE TABLE t (a)\n",
     .count = 1002,
     .failure = RunFailure::ReleaseFaulty,
     .steps = {},
     .log = "file::a;b\nfile::c\ndownload failed for data/missing.txt: status 404\n",
     .statement = "CREATE TABLE t (a)"},
    {.name = "DataFileDroppedHalfwayLeavesTheOldFile",
     .commands = "file::data/a.bin;d/a.bin;x\n",
     .served = {{QStringLiteral("data/a.bin"), patternBytes(100'000, 'd')}},
     .faults = {{QStringLiteral("data/a.bin"), {{"drop_after", 50'000}}}},
     .localFiles = {{QStringLiteral("d/a.bin"), "old data"}},
     .count = 1000,
     .failure = RunFailure::DownloadFailed,
     .steps = {"Lege Datei d/a.bin an ..."},
     .kept = {QStringLiteral("d"), QStringLiteral("d/a.bin")}},
    // The directory the commands made stays; their file and statement are undone.
    {.name = "ExecutableWithoutResponseUndoesWhatTheCommandsDid",
     .commands = "path::d\nfile::data/a.txt;d/a.txt;x\nsql_command_main::CREATE TABLE t (a)\n",
     .served = {{QStringLiteral("data/a.txt"), "payload"}},
     .faults = {{QStringLiteral("releases/1.5/Quendix.exe"), {{"status", 404}}}},
     .count = 2000,
     .failure = RunFailure::DownloadFailed,
     .steps = {"Lege Pfad d an ...", "Lege Datei d/a.txt an ...", "Download der neuen Version..."},
     .kept = {QStringLiteral("d")},
     .statement = "CREATE TABLE t (a)"},
    {.name = "ExecutableDroppedHalfwayLeavesTheOldOne",
     .commands = "",
     .faults = {{QStringLiteral("releases/1.5/Quendix.exe"),
                 {{"drop_after", newExecutable.size() / 2}}}},
     .count = 2000,
     .failure = RunFailure::DownloadFailed,
     .steps = {"Download der neuen Version...", "Installieren der neuen Version..."}},
};

class UpdateRunFailure : public UpdateRunTest,
                         public ::testing::WithParamInterface<RunFailureCase> {};

TEST_P(UpdateRunFailure, CountsItsStepAndLeavesTheInstallationAsItWas)
{
    const RunFailureCase& c = GetParam();
    // What is made here is not the run's doing, so a row with local files has to list them and
    // their directories in `kept`, such as d and d/a.bin.
    for (const auto& [path, content] : c.localFiles) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        writeFile(path, content);
    }
    for (const auto& [path, content] : c.served)
        server.publish(path, content);
    release(c.commands);
    for (const auto& [path, fault] : c.faults)
        server.setFault(path, fault);

    const CapturedRun result = runOnce();

    EXPECT_EQ(result.finished, std::vector<int>{c.count});
    EXPECT_EQ(result.failures, std::vector<RunFailure>{c.failure});
    EXPECT_EQ(result.reports, expectedProgress(commands, c.steps));
    if (c.log) {
        EXPECT_EQ(result.log, c.log);
    }
    if (c.statement) {
        // Accepted both when the statement was not reached and when it was rolled back; this check
        // does not tell the two apart.
        EXPECT_TRUE(registryAccepts(QString::fromUtf8(c.statement)));
    }
    for (const auto& [path, content] : c.localFiles)
        EXPECT_EQ(fileContent(path), content) << path.toStdString();
    // The statement check may just have created a table. That does not matter here, since the list
    // holds names and not contents.
    EXPECT_EQ(workingDirectoryEntries(), untouchedEntriesAnd(c.kept));
    expectNothingInstalled();  // the old executable byte for byte, the old version file
}

// ValuesIn makes one test per row, and the name generator takes its name from PrintTo, for example
// Steps/UpdateRunFailure.CountsItsStepAndLeavesTheInstallationAsItWas/ExecutableDroppedHalfwayLeavesTheOldOne.
INSTANTIATE_TEST_SUITE_P(Steps, UpdateRunFailure, ::testing::ValuesIn(runFailureCases),
                         ::testing::PrintToStringParamName());

TEST_F(UpdateRunTest, RemotePathsNameExactlyTheirFile)
{
    // A space, #, ? and % need escaping in a URL. Left as it is, docs/a b#1?.txt would be cut at
    // the #, where a fragment begins, and the request would ask for docs/a b.
    server.publish(QString::fromUtf8("docs/a b#1?.txt"), "first");
    // The literal is split after \xBC because b and e are hex digits and would otherwise be read
    // as part of the escape.
    server.publish(QString::fromUtf8("docs/\xC3\xBC"
                                     "ber 100%.txt"),
                   "second");
    // Answers a request that was cut at the #, so that such a mistake shows as wrong content in
    // docs/one.txt.
    server.publish(QStringLiteral("docs/a b"), "decoy");
    release(
        "path::docs\nfile::docs/a b#1?.txt;docs/one.txt;x\nfile::docs/\xC3\xBC"
        "ber 100%.txt;docs/two.txt;x\n");

    const CapturedRun result = runOnce();

    EXPECT_EQ(result.finished, std::vector<int>{0});
    EXPECT_EQ(fileContent(QStringLiteral("docs/one.txt")), "first");
    EXPECT_EQ(fileContent(QStringLiteral("docs/two.txt")), "second");
}

// Each refused target ends the command step as a directory or file that cannot be written:
// 1000, one log line with the reason and the path, nothing written outside, no installation
// file changed, no statement run.
TEST_F(UpdateRunTest, RefusedTargetsEndTheCommandStep)
{
    // Served, so that a refused file record fails for its target and not for a missing source.
    server.publish(QStringLiteral("data/a.txt"), "payload");
    const QString absolute = QDir(directory.outsidePath()).filePath(QStringLiteral("abs"));
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("logs")));
    // Checked again in each round, to show that the record aimed at LOGS/error.log did not replace
    // it.
    writeFile(QStringLiteral("logs/error.log"), "earlier\n");
    // A link inside the installation that leads out of it, and one to its databases.
    std::filesystem::create_directory_symlink(directory.outsidePath().toStdString(), "link");
    // By name both links lie inside the installation, but a record is judged by where the link
    // leads: link/sub counts as outside, data-link/main_db.sql as one of the databases.
    std::filesystem::create_directory_symlink("dbs", "data-link");
    const QString outside = QStringLiteral("path outside working directory: ");
    const QString ownFile = QStringLiteral("path of the installation's own files: ");
    const QString badCharacter =
        QStringLiteral("path with a character not allowed in file names: ");
    // One record per round with the line it must log. Climbing out is found by following the whole
    // path: d/../../x goes into d, back, and then one above the working directory. The
    // installation's own files are matched without regard to case, as LOGS/error.log and
    // quendix.exe.FORM show.
    const struct {
        QString record;
        QString log;
    } cases[] = {
        {QStringLiteral("path::../x"), outside + "../x"},
        {QStringLiteral("path::d/../../x"), outside + "d/../../x"},
        {QStringLiteral("path::") + absolute, outside + absolute},
        {QStringLiteral("file::data/a.txt;../x;t"), outside + "../x"},
        {QStringLiteral("file::data/a.txt;") + absolute + QStringLiteral(";t"), outside + absolute},
        {QStringLiteral("path::link/sub"), outside + "link/sub"},
        {QStringLiteral("file::data/a.txt;link/evil.txt;t"), outside + "link/evil.txt"},
        {QStringLiteral("file::data/a.txt;evil.txt") + QChar(u'\0') + QStringLiteral(".png;t"),
         badCharacter + "evil.txt\\x00.png"},
        {QStringLiteral("path::a:b"), badCharacter + "a:b"},
        {QStringLiteral("path::nul"), QStringLiteral("path with a name reserved on Windows: nul")},
        {QStringLiteral("file::data/a.txt;Quendix.exe;t"), ownFile + "Quendix.exe"},
        {QStringLiteral("file::data/a.txt;version;t"), ownFile + "version"},
        {QStringLiteral("file::data/a.txt;dbs/main_db.sql;t"), ownFile + "dbs/main_db.sql"},
        {QStringLiteral("file::data/a.txt;data-link/main_db.sql;t"),
         ownFile + "data-link/main_db.sql"},
        {QStringLiteral("file::data/a.txt;LOGS/error.log;t"), ownFile + "LOGS/error.log"},
        {QStringLiteral("file::data/a.txt;update.journal;t"), ownFile + "update.journal"},
        {QStringLiteral("file::data/a.txt;update.staged;t"), ownFile + "update.staged"},
        {QStringLiteral("file::data/a.txt;Quendix.exe.quendix-update;t"),
         ownFile + "Quendix.exe.quendix-update"},
        // Its staged name is where the executable's cheaper form is fetched to.
        {QStringLiteral("file::data/a.txt;quendix.exe.FORM;t"), ownFile + "quendix.exe.FORM"},
        {QStringLiteral("path::dbs/new"), ownFile + "dbs/new"},
    };
    {
        const mainDB registry;
    }  // every run opens it, so it exists before the first one
    // Taken once the links, the log folder and the registry exist, so that a round may add nothing
    // at all.
    const QStringList entriesBefore = workingDirectoryEntries();
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log.toStdString());
        // A new table for each round, t1, t2 and so on: registryAccepts below creates it, so a
        // repeated name would be refused in the next round whatever the run did.
        const QString statement = QStringLiteral("CREATE TABLE t%1 (a)").arg(++round);
        // The statement comes after the refused record and tells whether the run went on past it.
        release(c.record.toUtf8() + "\nsql_command_main::" + statement.toUtf8() + '\n');

        const CapturedRun result = runOnce();

        EXPECT_EQ(result.finished, std::vector<int>{1000});
        // Compared as a whole, so a further line, such as one about the statement, fails the test
        // as well.
        EXPECT_EQ(result.log, c.log.toStdString() + "\n");
        // Entries that begin with work are left out of this check; an entry with another name
        // would mean that a refused record had written there.
        EXPECT_EQ(ScratchWorkingDirectory::entries(directory.outsidePath())
                      .filter(QRegularExpression("^(?!work)")),
                  QStringList());
        EXPECT_EQ(workingDirectoryEntries(), entriesBefore);
        EXPECT_EQ(fileContent(QStringLiteral("logs/error.log")), "earlier\n");
        EXPECT_TRUE(registryAccepts(statement));
        expectNothingInstalled();
    }
}

// The case of a release whose executable fails once: the failed run leaves every database as
// it was, so the retry applies each statement exactly once and installs the release.
TEST_F(UpdateRunTest, AfterAFailedRunTheRetryAppliesEveryStatementOnce)
{
    registerSchoolYears({QStringLiteral("sy-a"), QStringLiteral("sy-b")});
    // None of these can be applied twice unnoticed: the column and the table would be rejected as
    // already there, and a second insert would leave another row.
    release(
        "sql_command_main::ALTER TABLE object ADD COLUMN extra TEXT\n"
        "sql_command_school_year::CREATE TABLE zusatz (id INTEGER PRIMARY KEY, wert TEXT)\n"
        "sql_command_school_year::INSERT INTO zusatz (wert) VALUES ('eins')\n");
    server.setFault(QStringLiteral("releases/1.5/Quendix.exe"), {{"drop_after", 1000}});
    // One updater goes through all three runs, so the retry also shows that the failures before it
    // do not get in its way.
    const auto updater = makeUpdater();
    run(*updater);  // creates the school-year databases, which may stay
    const InstallationSnapshot before = snapshotInstallation();

    const CapturedRun failed = run(*updater);
    const InstallationSnapshot afterFailure = snapshotInstallation();
    // An empty fault takes the earlier one away, so the retry receives the whole executable.
    server.setFault(QStringLiteral("releases/1.5/Quendix.exe"), {});
    const CapturedRun retried = run(*updater);

    EXPECT_EQ(failed.finished, std::vector<int>{2000});
    EXPECT_EQ(afterFailure, before) << snapshotDifference(before, afterFailure).toStdString();
    EXPECT_EQ(retried.finished, std::vector<int>{0});
    EXPECT_EQ(retried.log, "");
    for (const char* id : {"sy-a", "sy-b"}) {
        const QString dump = databaseDump(QStringLiteral("dbs/%1.sql").arg(id));
        // The dump has to end with the single row 1|eins: the id that SQLite gave and the inserted
        // text. A row left over from a failed run would change this ending.
        EXPECT_TRUE(dump.endsWith(QStringLiteral("-- zusatz\n1|eins"))) << dump.toStdString();
    }
    EXPECT_TRUE(
        databaseDump(QStringLiteral("dbs/main_db.sql")).contains(QStringLiteral("extra TEXT")));
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), newExecutable);
    EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.5");
}

// Nothing is fetched for a file that could never be put in place, and the run says why.
TEST_F(UpdateRunTest, AFolderInADataFilesPlaceEndsTheCommandStepWithItsLine)
{
    server.publish(QStringLiteral("files/doc"), "data");
    release("file::files/doc;docs;x\n");
    // The inner directory makes docs non-empty; finding it afterwards shows that the folder was
    // neither removed nor replaced.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("docs/kept")));

    const CapturedRun result = runOnce();

    EXPECT_EQ(result.finished, std::vector<int>{1000});
    EXPECT_EQ(result.failures, std::vector<Updater::RunFailure>{Updater::RunFailure::CannotWrite});
    EXPECT_EQ(result.log, "update error: docs is a folder\n");
    EXPECT_EQ(workingDirectoryEntries(),
              untouchedEntriesAnd({QStringLiteral("docs"), QStringLiteral("docs/kept")}));
    expectNothingInstalled();
}

TEST_F(UpdateRunTest, AFolderInTheVersionFilesOrTheExecutablesPlaceCounts2000)
{
    const struct {
        const char* folder;
        const char* log;
    } cases[] = {
        // The version file that stands in the way cannot be read either, and the run says so.
        {"version",
         "installed version unknown: version is no regular file\n"
         "update error: version is a folder\n"
         "version file error: could not write version\n"},
        // Found before any form of the executable is fetched.
        {"Quendix.exe", "update error: Quendix.exe is a folder\n"},
    };
    // Each round puts a folder where a file belongs and writes the file back at its end, so the
    // second case begins with the installation intact.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = QString::fromLatin1(c.folder);
        // Quoted because of the dot: SQL would read a bare Quendix.exe as table exe in a schema
        // Quendix. Naming the table after the folder also gives each round its own, which it needs
        // because registryAccepts creates it.
        const QString statement = QStringLiteral("CREATE TABLE \"%1\" (a)").arg(folder);
        release("sql_command_main::" + statement.toUtf8() + '\n');
        const QByteArray before = fileContent(folder);
        ASSERT_TRUE(QFile::remove(folder));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/blocked")));

        const CapturedRun result = runOnce();

        EXPECT_EQ(result.finished, std::vector<int>{2000});
        EXPECT_EQ(result.log, c.log);
        EXPECT_TRUE(registryAccepts(statement));
        // The folder bears the name of the file it replaced, so untouchedEntries already lists it
        // and just its content has to be added.
        EXPECT_EQ(workingDirectoryEntries(),
                  untouchedEntriesAnd({folder + QStringLiteral("/blocked")}));
        ASSERT_TRUE(QDir(folder).removeRecursively());
        writeFile(folder, before);
        // One of the two files has just been written back, so what this really tests is the other
        // one: the executable in the first round, the version file in the second.
        expectNothingInstalled();
    }
}

TEST_F(UpdateRunTest, ASecondRunStartsWithTheMaximumOfThePreviousOne)
{
    // Both runs can carry this out without an error: the directory a may still be there from the
    // first one, and IF NOT EXISTS allows for the table.
    release("path::a\nsql_command_main::CREATE TABLE IF NOT EXISTS t (a)\n");
    server.setFault(QStringLiteral("releases/1.5/Quendix.exe"), {{"status", 500}});
    const auto updater = makeUpdater();

    const CapturedRun first = run(*updater);
    server.setFault(QStringLiteral("releases/1.5/Quendix.exe"), {});
    const CapturedRun second = run(*updater);

    EXPECT_EQ(first.finished, std::vector<int>{2000});
    EXPECT_EQ(second.finished, std::vector<int>{0});
    // The count belongs to the latest run: it is back at 0 after the 2000 of the first.
    EXPECT_EQ(updater->error_count(), 0);
    // The last argument is the total on which the first run ended; the second one is expected to
    // open with it.
    EXPECT_EQ(second.reports,
              expectedProgress(commands,
                               {"Lege Pfad a an ...", "Download der neuen Version...",
                                "Installieren der neuen Version...", "Update main.sql..."},
                               first.reports.back().total));
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), newExecutable);
}

// A commit cut short after its databases committed waits in its journal; the next run of
// the same updater completes it instead of running the release again over it.
TEST_F(UpdateRunTest, ASecondRunCompletesTheUpdateWhoseCommitWasCutShortAndRunsNothingAgain)
{
    release("sql_command_main::CREATE TABLE x (a)\n");
    const auto updater = makeUpdater();
    CapturedRun cutShort;
    {
        // The fault holds for this block: moving the new executable into place fails after the
        // databases were committed. Past the block the file calls work again, which lets the next
        // run finish the move.
        EmulatedSharing disk;
        disk.fail("Quendix.exe.quendix-update", FileCall::Move,
                  std::make_error_code(std::errc::io_error));
        cutShort = run(*updater);
    }

    const CapturedRun completing = run(*updater);

    EXPECT_EQ(cutShort.finished, std::vector<int>{2000});
    EXPECT_EQ(cutShort.failures, std::vector<RunFailure>{RunFailure::CommitUnfinished});
    EXPECT_EQ(completing.finished, std::vector<int>{0});
    EXPECT_EQ(completing.failures, std::vector<RunFailure>{RunFailure::None});
    // The first run had already committed table x, so running the statement again would be
    // rejected and logged under this heading.
    EXPECT_EQ(completing.log.find("main DB error"), std::string::npos)
        << "the statement ran once: " << completing.log;
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), newExecutable);
    EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.5");
    // The journal is what marks a commit as unfinished, so it has to be gone once the update is
    // complete.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("update.journal")));
    EXPECT_FALSE(registryAccepts(QStringLiteral("CREATE TABLE x (a)")));
}

TEST_F(UpdateRunTest, OnTheWorkerThreadReportsArriveQueuedInOrder)
{
    const QCoreApplication& application = *QCoreApplication::instance();
    registerSchoolYears({QStringLiteral("sy-a")});
    release("sql_command_school_year::CREATE TABLE extra (a)\n");
    QThread worker;
    // Taken out of the unique_ptr because the updater must not be deleted on this thread; the
    // connection to the worker's finished signal takes over its deletion.
    auto* updater = makeUpdater().release();
    updater->moveToThread(&worker);
    QObject::connect(&worker, &QThread::finished, updater, &QObject::deleteLater);
    Reports reports;
    std::vector<int> finished;
    bool deliveredOnMainThread = true;
    QEventLoop loop;
    // `loop` is the context object and lives on the main thread, so Qt queues the worker's signals
    // and runs the lambda here, where `reports` needs no lock. It is declared after the captured
    // variables and so destroyed before them, which cuts the connections while those variables
    // still exist.
    QObject::connect(updater, &Updater::update_progress, &loop,
                     [&](int num, int total, const QString& status) {
                         deliveredOnMainThread &= QThread::currentThread() == application.thread();
                         reports.push_back({num, total, status.toStdString()});
                     });
    QObject::connect(updater, &Updater::update_finished, &loop, [&](int errors) {
        finished.push_back(errors);
        // Queued signals arrive in the order they were sent, so the reports emitted before
        // update_finished are already in when the loop is told to quit.
        loop.quit();
    });
    worker.start();

    // Queued, so that update() runs in the worker's event loop; a direct call would run it on this
    // thread.
    QMetaObject::invokeMethod(updater, &Updater::update, Qt::QueuedConnection);
    // After 60 seconds the loop ends with `finished` still empty, and the check on it fails.
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.quit();
    worker.wait();  // the updater is deleted on its own thread as the thread ends

    EXPECT_EQ(finished, std::vector<int>{0});
    EXPECT_TRUE(deliveredOnMainThread);
    EXPECT_EQ(reports.size(), 8u);
    // The two reports of the version check come first, and then the numbering starts again at 0:
    // index 2 has number 0, and index 7, the last of the 8, has number 5.
    for (std::size_t i = 2; i < reports.size(); ++i)
        EXPECT_EQ(reports[i].num, static_cast<int>(i) - 2);
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), newExecutable);
}

}  // namespace
}  // namespace quendix::testing
