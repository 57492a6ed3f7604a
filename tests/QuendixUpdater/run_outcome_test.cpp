// How a refused run tells what happened: the cause it hands the window, and the two lines that
// frame it in the error log, the end line naming the count and the first failure line.

#include "emulated_sharing.h"
#include "fault_platform.h"
#include "installation_and_server.h"
#include "release_forms.h"
#include "update_run_capture.h"

#include <QuendixUpdater/log/run_log.h>
#include <QuendixUpdater/run/updater.h>
#include <quendix/db/main_db.h>
#include <quendix/db/school_year_db.h>
#include <quendix/update/installation_lock.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QUrl>

#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <system_error>
#include <vector>

namespace quendix::testing {
namespace {

using Failure = Updater::RunFailure;

// Names the trouble a case meets. arrange() prepares it before the test body starts, except that
// the staged executable is touched and the server stopped by the test body, from flags that
// arrange() sets. A new value needs a branch in arrange() and a row in the table at the end.
enum class Installation {
    GoodRelease,
    QuendixRunning,
    AnotherUpdateRunning,
    NoReleasePublished,
    AlreadyInstalled,
    RejectedStatement,
    ShortFileRecord,
    UnreadableJournal,
    PathBlockedByFile,
    DiskRefusesMoveAside,
    JournalTooLarge,
    StagedExecutableRemoved,      // by a virus scanner, before the commit begins
    StagedExecutableRemovedLate,  // after the targets moved aside, before any database commits
    StagedExecutableChanged,      // rewritten in place, as a scanner that cleans a file does
    ServerLostAfterTheCheck,
    ReadOnlySchoolYearDatabase,  // as for an account that may not write it
    // A patch that falls back to the plain file says so, and is no cause of what follows.
    PatchFallsBackThenRegistryHeld,
};

// Shared by the early and the late removal: whether the file vanishes before or after the old
// executable was moved aside, the user reads the same cause and the same advice, and the
// installation counts as unchanged.
const char* const stagedExecutableRemovedOutcome =
    "refused with count 2000, installation unchanged; first cause: update error: "
    "Quendix.exe.quendix-update was removed by another program (a virus scanner?) after the "
    "update checked it; exclude the installation folder from scanning, then start again";

// One row of the table: the state to arrange, and what the run must then report through its
// signals and its log.
struct OutcomeCase {
    const char* name;
    Installation setup;
    // The number expected from the finished signal and repeated in the end line. Zero means
    // installed; for any other value the test also checks that the old executable is still there.
    int count;
    Failure failure;
    // The version both framing lines give as installed. It is "1.5" for AlreadyInstalled, whose
    // version file arrange() rewrites, and "1.0" in the other rows.
    const char* installedBefore;
    // What the end line says after "offered 1.5: "; "{server}" stands for the server's
    // host and port.
    const char* outcome;
    const char* alsoLogged = nullptr;  // a line of the run's log besides its first cause
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
    // messages instead of the struct's raw bytes.
    friend void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }
};

// SetUp() brings the installation into the state of the case, the test body runs the update, and
// TearDown() undoes what no member's destructor would. Whatever must last through the run is
// therefore a member, not a local of arrange().
class RunOutcome : public InstallationAndServer, public ::testing::WithParamInterface<OutcomeCase> {
protected:
    // The same text is the base of the patch in publishPatchThatFails() and what the test expects
    // to find after a refused run, so the three must change together.
    RunOutcome() : InstallationAndServer({.executable = "old exe"}) {}

    void SetUp() override
    {
        // Leaves SetUp() when the base fixture failed, so that arrange() does not work on a
        // half-made installation.
        ASSERT_NO_FATAL_FAILURE(InstallationAndServer::SetUp());
        // An ASSERT inside arrange() returns from arrange() alone, but GoogleTest then skips the
        // test body because SetUp() recorded a fatal failure.
        arrange(GetParam().setup);
    }

    // Most branches publish a complete 1.5 release even when the run should fail earlier. The
    // arranged trouble is then the one thing that can stop the run, and a 404 cannot pass for it.
    void arrange(Installation setup)
    {
        const QByteArray exe = "new exe";
        switch (setup) {
        case Installation::GoodRelease:
            server.publishRelease(QStringLiteral("1.5"), "path::a\n", exe);
            break;
        case Installation::QuendixRunning:
            // Held in a member because it has to exist until the update has run, long after this
            // function returned.
            planningProgram.emplace(".");
            server.publishRelease(QStringLiteral("1.5"), "path::a\n", exe);
            break;
        case Installation::AnotherUpdateRunning:
            otherUpdate.emplace(".");
            server.publishRelease(QStringLiteral("1.5"), "path::a\n", exe);
            break;
        // The version on offer is still 1.5, so the run gets past the version check and fails at
        // the first file of the release, update_commands, with status 404.
        case Installation::NoReleasePublished: break;
        case Installation::AlreadyInstalled:
            // Equal to the version on offer: 1.5 against 1.5 is refused as not newer, so equality
            // must not count as an update.
            writeFile(QStringLiteral("version"), "version=1.5");
            break;
        case Installation::RejectedStatement:
            // The main database already has a table named object, so SQLite itself rejects the
            // statement. The fault lies in the release, although the message comes from the
            // database.
            server.publishRelease(QStringLiteral("1.5"),
                                  "sql_command_main::CREATE TABLE object (x)\n", exe);
            break;
        case Installation::ShortFileRecord:
            // Two fields, "short" and "only", where a complete record has three, such as
            // "file::data/a.bin;a.bin;x".
            server.publishRelease(QStringLiteral("1.5"), "file::short;only\n", exe);
            break;
        case Installation::UnreadableJournal:
            // JSON that breaks off after its first member, as a half-written journal would. The
            // release beside it is good, so the refusal comes from the journal alone.
            writeFile(QStringLiteral("update.journal"), "{\"format\": 2, ");
            server.publishRelease(QStringLiteral("1.5"), "path::a\n", exe);
            break;
        case Installation::PathBlockedByFile:
            // The release asks for the directory d/e. With d an ordinary file the system answers
            // "Not a directory", which must be reported as CannotWrite, not as a fault of the
            // release.
            writeFile(QStringLiteral("d"), "a file where a directory must be");
            server.publishRelease(QStringLiteral("1.5"), "path::d/e\n", exe);
            break;
        case Installation::DiskRefusesMoveAside:
            server.publishRelease(QStringLiteral("1.5"), "path::a\n", exe);
            diskFaults.emplace();
            // Fails the move of the old executable with a full disk rather than a sharing
            // conflict. The case shows that the run tells the two apart: CannotWrite here,
            // FileInUse when another program holds a file.
            diskFaults->fail("Quendix.exe", FileCall::Move,
                             std::make_error_code(std::errc::no_space_on_device));
            break;
        case Installation::StagedExecutableRemoved:
        case Installation::StagedExecutableRemovedLate:
        case Installation::StagedExecutableChanged:
            server.publishRelease(QStringLiteral("1.5"), "path::a\n", exe);
            // The commit step at which the test body interferes. Removal and rewriting happen at
            // "staged", while the old executable is still in place; the late removal waits until
            // it was moved aside, so the run has to put it back.
            takeStagedExecutableAt = setup == Installation::StagedExecutableRemovedLate
                                         ? QStringLiteral("moved aside: Quendix.exe")
                                         : QStringLiteral("staged");
            rewriteStagedExecutable = setup == Installation::StagedExecutableChanged;
            break;
        case Installation::ServerLostAfterTheCheck:
            server.publishRelease(QStringLiteral("1.5"), "path::a\n", exe);
            // Only a flag, because the server must still answer check_for_updates() in the test
            // body. Stopped here, it could not have offered 1.5.
            stopServerAfterTheCheck = true;
            break;
        case Installation::ReadOnlySchoolYearDatabase:
            // Where mounts are not possible, GTEST_SKIP leaves just the called function, and this
            // macro looks for fatal failures, not skips. The release below is then still
            // published, but the test body does not run.
            ASSERT_NO_FATAL_FAILURE(makeReadOnlySchoolYear(QStringLiteral("schuljahr-2023")));
            server.publishRelease(QStringLiteral("1.5"),
                                  "sql_command_school_year::CREATE TABLE extra (a)\n", exe);
            break;
        // Two things go wrong in one run: the patch is refused and the plain file taken instead,
        // then the registry turns out to be locked. The first must appear in the log as its own
        // line, while the end line names the second. The statement for the main database makes the
        // run need the registry.
        case Installation::PatchFallsBackThenRegistryHeld: {
            // Large enough for a patch to be worth trying.
            const QByteArray large = patternBytes(200'000, 'n');
            server.publishRelease(QStringLiteral("1.5"),
                                  "sql_command_main::CREATE TABLE extra (a)\n", large);
            publishPatchThatFails(large);
            ASSERT_NO_FATAL_FAILURE(holdRegistry());
            break;
        }
        case Installation::JournalTooLarge:
            // Control characters grow sixfold in the journal's JSON.
            server.publishRelease(
                QStringLiteral("1.5"),
                "sql_command_main::SELECT '" + QByteArray(3 * 1024 * 1024, '\x01') + "'\n", exe);
            break;
        }
    }

    // Its digest is listed for other content, so the run falls back to the plain file.
    void publishPatchThatFails(const QByteArray& exe) const
    {
        const QString patch = QStringLiteral("patches/Quendix.exe.from-1.0.zst");
        // The list describes this frame, but the server gets one made from "other". Both are based
        // on "old exe", so the patch suits the installed executable and is refused for its
        // content.
        const QByteArray frame = zstdFrame(exe, "old exe");
        server.publish(QStringLiteral("releases/1.5/") + patch, zstdFrame("other", "old exe"));
        server.publish(QStringLiteral("releases/1.5/Quendix.exe.forms"),
                       targetLine(exe) + patchLine(patch, frame, "old exe"));
    }

    // Another program's write lock on the registry, held beyond the run's busy timeout.
    void holdRegistry()
    {
        {
            // The open below passes no SQLITE_OPEN_CREATE and would fail on a missing file, so the
            // database has to exist first. The scope ends this object before the lock is taken.
            const mainDB created;
        }
        ASSERT_EQ(
            sqlite3_open_v2("dbs/main_db.sql", &registryHolder, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        // IMMEDIATE takes the write lock at once. A plain BEGIN would wait for the first write and
        // so hold nothing against the run.
        ASSERT_EQ(sqlite3_exec(registryHolder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }

    // Root writes past permission bits: only a read-only mount makes SQLite refuse to write.
    void makeReadOnlySchoolYear(const QString& id)
    {
        // Without a private namespace the bind mount would not be confined to this process, so the
        // case is skipped where none can be had.
        if (!privateMountNamespace().done())
            GTEST_SKIP() << "needs a private mount namespace: " << privateMountNamespace().failure;
        {
            // The year is entered in the registry and its database made while the file can still
            // be written; after the bind mount SQLite could do neither to it.
            mainDB registry;
            ASSERT_TRUE(
                registry.insert_new_object(object_school_year(id, id, 2023, {33, 34}, 1, 0)));
            const schoolYearDB created(id);
        }
        // Absolute, because TearDown() uses the path again and must name the same file whatever
        // the working directory is by then.
        const std::filesystem::path file =
            QDir(QStringLiteral("dbs")).absoluteFilePath(id + QStringLiteral(".sql")).toStdString();
        ASSERT_TRUE(std::filesystem::exists(file));
        const PlatformResult readOnly = bindReadOnly(file);
        ASSERT_TRUE(readOnly.done()) << readOnly.failure;
        // Stored once the mount succeeded, so that an empty path tells TearDown() that there is
        // nothing to unmount.
        readOnlyMount = file;
    }

    // GoogleTest calls this even when SetUp() failed or skipped, so it has to cope with a case
    // that was arranged in part or not at all.
    void TearDown() override
    {
        // Closing a null handle does nothing in SQLite, so the cases that hold no registry need no
        // check.
        sqlite3_close_v2(registryHolder);  // rolls back what it never wrote
        if (readOnlyMount.empty())
            return;
        const PlatformResult unmounted = unmount(readOnlyMount);
        EXPECT_TRUE(unmounted.done()) << unmounted.failure;
    }

    // Empty unless arrange() fills them for the case. They are released when the fixture is
    // destroyed, after the test body and TearDown().
    std::optional<InstallationInUse> planningProgram;
    std::optional<InstallationLock> otherUpdate;
    std::optional<EmulatedSharing> diskFaults;
    // Compared as a whole with the text that the updater hands its commit observer, so a reworded
    // step would leave the file untouched and the case would fail.
    QString takeStagedExecutableAt;  // the commit step
    bool rewriteStagedExecutable = false;
    bool stopServerAfterTheCheck = false;
    std::filesystem::path readOnlyMount;
    sqlite3* registryHolder = nullptr;
};

// Plays the window's part: check, then update, with the interference of the case in between or
// during the commit. Then it compares the signals, the two framing lines and the files left
// behind.
TEST_P(RunOutcome, TellsTheWindowItsCauseAndFramesItsLogLines)
{
    const OutcomeCase& c = GetParam();
    Updater updater(server.baseUrl(), server.settings());
    updater.check_for_updates();  // as the window does first: the version on offer
    // After the check and before the run. The address stays reserved for the stopped server, which
    // is why the expected cause is a refused connection.
    if (stopServerAfterTheCheck)
        server.stop();
    // Called from within the run as the commit proceeds, so the file changes after the update
    // checked it, just as if another program had done it at that moment.
    updater.setCommitObserver([this](const QString& step) {
        if (step != takeStagedExecutableAt)
            return;
        // "NEW EXE" and "new exe" both have 7 bytes, so a comparison of sizes alone would miss
        // this change.
        if (rewriteStagedExecutable)
            writeFile(QStringLiteral("Quendix.exe.quendix-update"), "NEW EXE");  // the same size
        else
            QFile::remove(QStringLiteral("Quendix.exe.quendix-update"));
    });

    const CapturedRun result = runUpdate(updater);

    // Comparing whole vectors also catches a signal sent twice or not at all. A successful run
    // reports one failure value too, Failure::None.
    EXPECT_EQ(result.finished, std::vector<int>{c.count});
    EXPECT_EQ(result.failures, std::vector<Failure>{c.failure});
    // Fatal, because the checks below index both lines.
    ASSERT_EQ(result.runLines.size(), 2u) << result.log;
    const std::string time = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)";
    // Both lines carry the same versions: the end line of a successful run still says "installed
    // 1.0", the version from before the run.
    const std::string versions = std::string(": installed ") + c.installedBefore + ", offered 1.5";
    // Matches the whole line, so anything after the versions would fail.
    EXPECT_TRUE(
        std::regex_match(result.runLines[0], std::regex("update run started " + time + versions)))
        << result.runLines[0];
    // The pattern covers the variable start of the line, and what follows is compared as plain
    // text. The expected outcomes contain characters such as "?" and parentheses, which would need
    // escaping in a regular expression.
    std::smatch ended;
    ASSERT_TRUE(std::regex_search(result.runLines[1], ended,
                                  std::regex("^update run ended " + time + versions + ": ")))
        << result.runLines[1];
    // The server's port is not known when the table is written, so the host and port are filled in
    // here.
    const QString outcome = QString::fromUtf8(c.outcome).replace(
        QStringLiteral("{server}"), QUrl(server.baseUrl()).authority());
    EXPECT_EQ(ended.suffix().str(), outcome.toStdString());
    if (c.alsoLogged)
        EXPECT_NE(result.log.find(c.alsoLogged), std::string::npos) << result.log;
    // A release the run could not read is no release that is not newer.
    if (c.failure != Failure::NotNewer)
        EXPECT_EQ(result.log.find("is not newer"), std::string::npos) << result.log;
    // A refused run leaves the old executable under its own name and no moved-aside copy. This
    // matters most for the late removal, where the file had already been moved when the run gave
    // up.
    if (c.count != 0) {
        EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), "old exe");
        EXPECT_FALSE(QFile::exists(QStringLiteral("Quendix.exe.quendix-old")));
    }
}

// The rows hold the log texts word for word, so a changed message has to be changed here as well.
// The function at the end turns the case's name into the test's name, which GoogleTest requires to
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Causes, RunOutcome,
    ::testing::Values(
        OutcomeCase{"Installed", Installation::GoodRelease, 0, Failure::None, "1.0",
                    "installed 1.5"},
        OutcomeCase{"QuendixRunning", Installation::QuendixRunning, 2000, Failure::QuendixRunning,
                    "1.0",
                    "refused with count 2000, installation unchanged; first cause: update "
                    "error: Quendix is running"},
        OutcomeCase{"AnotherUpdateRunning", Installation::AnotherUpdateRunning, 1000,
                    Failure::AnotherUpdateRunning, "1.0",
                    "refused with count 1000, installation unchanged; first cause: update "
                    "error: another update is running"},
        OutcomeCase{"NoReleasePublished", Installation::NoReleasePublished, 1000,
                    Failure::DownloadFailed, "1.0",
                    "refused with count 1000, installation unchanged; first cause: download "
                    "failed for releases/1.5/update_commands: status 404"},
        // The window offered 1.5: the end line still names it, and the cause is the server.
        OutcomeCase{"ServerLostAfterTheCheck", Installation::ServerLostAfterTheCheck, 1000,
                    Failure::DownloadFailed, "1.0",
                    "refused with count 1000, installation unchanged; first cause: download "
                    "failed for config/version: connect failed to {server}: Connection refused"},
        OutcomeCase{"AlreadyInstalled", Installation::AlreadyInstalled, 1000, Failure::NotNewer,
                    "1.5",
                    "refused with count 1000, installation unchanged; first cause: update "
                    "refused: released version 1.5 is not newer than installed version 1.5"},
        OutcomeCase{"RejectedStatement", Installation::RejectedStatement, 1, Failure::ReleaseFaulty,
                    "1.0",
                    "refused with count 1, installation unchanged; first cause: main DB error: "
                    "rejected in dbs/main_db.sql, release 1.5, SQLite: table object already "
                    "exists (1); statement: CREATE TABLE object (x)"},
        // The computer's rights, not the release: the window says files cannot be written.
        OutcomeCase{"ReadOnlySchoolYearDatabase", Installation::ReadOnlySchoolYearDatabase, 1,
                    Failure::CannotWrite, "1.0",
                    "refused with count 1, installation unchanged; first cause: DB sy error: "
                    "rejected in dbs/schuljahr-2023.sql, release 1.5, SQLite: attempt to write a "
                    "readonly database (8); statement: CREATE TABLE extra (a)"},
        OutcomeCase{"ShortFileRecord", Installation::ShortFileRecord, 1, Failure::ReleaseFaulty,
                    "1.0",
                    "refused with count 1, installation unchanged; first cause: "
                    "file::short;only"},
        OutcomeCase{"UnreadableJournal", Installation::UnreadableJournal, 2000,
                    Failure::LastUpdateUnfinished, "1.0",
                    "refused with count 2000, installation unchanged; first cause: update "
                    "recovery: update.journal cannot be read, nothing changed: not complete JSON",
                    "\nupdate recovery: what to do: make update.journal readable again"},
        OutcomeCase{"PathBlockedByFile", Installation::PathBlockedByFile, 1000,
                    Failure::CannotWrite, "1.0",
                    "refused with count 1000, installation unchanged; first cause: update "
                    "error: cannot create directory d/e: Not a directory"},
        // No program holds the executable: the window must not ask to close one.
        OutcomeCase{"DiskRefusesMoveAside", Installation::DiskRefusesMoveAside, 2000,
                    Failure::CannotWrite, "1.0",
                    "refused with count 2000, installation unchanged; first cause: update "
                    "error: Quendix.exe cannot be moved aside: No space left on device"},
        // The release is at fault, not the installation or the program.
        OutcomeCase{"JournalTooLarge", Installation::JournalTooLarge, 1000, Failure::ReleaseFaulty,
                    "1.0",
                    "refused with count 1000, installation unchanged; first cause: update "
                    "error: update.journal would be larger than 16 MiB"},
        // Nothing replaced the executable with nothing: the old one is still in place.
        OutcomeCase{"StagedExecutableRemoved", Installation::StagedExecutableRemoved, 2000,
                    Failure::StagedFileChanged, "1.0", stagedExecutableRemovedOutcome},
        OutcomeCase{"StagedExecutableRemovedLate", Installation::StagedExecutableRemovedLate, 2000,
                    Failure::StagedFileChanged, "1.0", stagedExecutableRemovedOutcome},
        OutcomeCase{"StagedExecutableChanged", Installation::StagedExecutableChanged, 2000,
                    Failure::StagedFileChanged, "1.0",
                    "refused with count 2000, installation unchanged; first cause: update error: "
                    "Quendix.exe.quendix-update was changed by another program (a virus "
                    "scanner?) after the update checked it; exclude the installation folder "
                    "from scanning, then start again"},
        OutcomeCase{
            "PatchFallsBackThenRegistryHeld", Installation::PatchFallsBackThenRegistryHeld, 2000,
            Failure::FileInUse, "1.0",
            "refused with count 2000, installation unchanged; first cause: update "
            "error: dbs/main_db.sql is in use",
            "patch not used for releases/1.5/patches/Quendix.exe.from-1.0.zst: content does not "
            "match its listed digest\n"}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// A statement of any length and content stays one line, cut after its first 200 characters.
TEST(RejectedStatementLine, ShowsTheStatementsStartOnOneLine)
{
    // The text up to and including the carriage return has 24 characters, so the statement has 274
    // and must be cut.
    const QString statement = QStringLiteral("INSERT INTO t VALUES ('\r") + QString(250, u'x');

    const QString line =
        rejectedStatementLine(QStringLiteral("dbs/sy-a.sql"), QStringLiteral("1.5"),
                              QStringLiteral("no such table: t (1)"), statement);

    // The limit counts characters of the statement before escaping: 24 and then 176 of the x make
    // 200. The carriage return counts as one of them although it is shown as the four characters
    // \x0d, so the visible part is 203 characters long before the dots.
    EXPECT_EQ(line, QStringLiteral("rejected in dbs/sy-a.sql, release 1.5, SQLite: no such table: "
                                   "t (1); statement: INSERT INTO t VALUES ('\\x0d") +
                        QString(200 - 24, u'x') + QStringLiteral("..."));
}

}  // namespace
}  // namespace quendix::testing
