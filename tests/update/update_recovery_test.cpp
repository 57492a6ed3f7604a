// A start after an interrupted update: the journal decides between completing the update and
// undoing what its staging left, and nothing but a readable, confined journal is acted on.
#include "db_test_support.h"
#include "emulated_sharing.h"
#include "file_contents.h"

#include <quendix/update/file_fingerprint.h>
#include <quendix/update/installation_lock.h>
#include <quendix/update/update_commit.h>
#include <quendix/update/update_journal.h>
#include <quendix/update/update_recovery.h>
#include <quendix/update/staging_record.h>
#include <quendix/db/main_db.h>
#include <quendix/db/school_year_db.h>

#include <QDir>
#include <QFile>

#include <filesystem>
#include <functional>

#include <sys/stat.h>

using namespace quendix;
using namespace quendix::dbtest;
using quendix::testing::content;
using quendix::testing::EmulatedSharing;
using quendix::testing::put;

namespace {

namespace fs = std::filesystem;

const fs::path root(".");

// Used twice: installOldRelease() deletes these and expectNoStagedOrSideFiles() looks for them, so
// a target added to stageRelease() needs its two names here. The staging record is not among them;
// tests that expect it gone check it themselves.
const char* const stagedAndSideFiles[] = {"Quendix.exe.quendix-update",
                                          "res/deep/logo.png.quendix-update",
                                          "version.quendix-update",
                                          "Quendix.exe.quendix-old",
                                          "res/deep/logo.png.quendix-old",
                                          "version.quendix-old",
                                          "update.journal",
                                          "update.journal.quendix-update"};

// The school years a and b are registered; c has a database file but no registry entry.
void installOldRelease()
{
    // A fatal check here only ends this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // end the test too.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("res/deep")));
    put(QStringLiteral("Quendix.exe"), "old exe");
    put(QStringLiteral("version"), "version=1.0");
    put(QStringLiteral("res/deep/logo.png"), "old logo");
    // Tests with several rounds install again in the same folder, so whatever the previous round
    // left has to go first. A link left at a staged name is removed itself, not what it points to;
    // writing through it would reach the linked file.
    for (const char* path : stagedAndSideFiles)
        QFile::remove(QString::fromUtf8(path));
    for (const char* path : {"dbs/a.sql", "dbs/b.sql", "dbs/c.sql", "dbs/main_db.sql"}) {
        QFile::remove(QString::fromUtf8(path));
        put(QString::fromUtf8(path), {});  // an empty file is an empty database
    }
    for (const char* path : {"dbs/a.sql", "dbs/b.sql", "dbs/c.sql"})
        ASSERT_EQ(RawDb(path).exec("CREATE TABLE t (a)"), SQLITE_OK);
    ASSERT_EQ(RawDb("dbs/main_db.sql")
                  .exec("CREATE TABLE object (id TEXT PRIMARY KEY); "
                        "INSERT INTO object VALUES ('a'), ('b')"),
              SQLITE_OK);
}

// A target with what its staged file holds now, as the run records it.
JournalFile checked(const QString& target)
{
    // Reads the staged file at the moment of the call, so it has to be written before; a later
    // change to it no longer matches the recorded fingerprint.
    return {target, fingerprintOf((target + QStringLiteral(".quendix-update")).toStdString())};
}

// The commit of a run: every file staged, the journal written, nothing moved or committed.
UpdateJournal stageRelease()
{
    put(QStringLiteral("Quendix.exe.quendix-update"), "new exe");
    put(QStringLiteral("res/deep/logo.png.quendix-update"), "new logo");
    put(QStringLiteral("version.quendix-update"), "version=1.5");
    // 123456 is the marker that expectNewRelease() looks for as user_version in each updated
    // database. One entry lists both databases with their statements in order; c is left out and
    // must stay as it is.
    return {QStringLiteral("1.5"),
            123456,
            {checked(QStringLiteral("res/deep/logo.png")), checked(QStringLiteral("Quendix.exe")),
             checked(QStringLiteral("version"))},
            {{{QStringLiteral("dbs/a.sql"), QStringLiteral("dbs/b.sql")},
              {QStringLiteral("INSERT INTO t VALUES (1)"),
               QStringLiteral("ALTER TABLE t ADD COLUMN b")}}}};
}

void expectNewRelease()
{
    EXPECT_EQ(content(QStringLiteral("Quendix.exe")), "new exe");
    EXPECT_EQ(content(QStringLiteral("res/deep/logo.png")), "new logo");
    EXPECT_EQ(content(QStringLiteral("version")), "version=1.5");
    for (const char* path : {"dbs/a.sql", "dbs/b.sql"}) {
        RawDb db(path);
        // The row came in before column b existed, hence 1|NULL. Exactly one row also shows that
        // the statements ran once: a second run would add another row or fail on the duplicate
        // column.
        EXPECT_EQ(db.rows("SELECT a, b FROM t"), std::vector<std::string>{"1|NULL"}) << path;
        EXPECT_EQ(db.value("PRAGMA user_version"), "123456") << path;
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("update.journal")));
}

// Files and rows only: an empty t shows that no INSERT was committed, in the unregistered c
// either. The journal is not looked at, because some callers expect it to stay and others expect
// it gone.
void expectOldRelease()
{
    EXPECT_EQ(content(QStringLiteral("Quendix.exe")), "old exe");
    EXPECT_EQ(content(QStringLiteral("res/deep/logo.png")), "old logo");
    EXPECT_EQ(content(QStringLiteral("version")), "version=1.0");
    for (const char* path : {"dbs/a.sql", "dbs/b.sql", "dbs/c.sql"})
        EXPECT_EQ(RawDb(path).rows("SELECT * FROM t"), std::vector<std::string>{}) << path;
}

void expectNoStagedOrSideFiles()
{
    for (const char* path : stagedAndSideFiles)
        EXPECT_FALSE(QFile::exists(QString::fromUtf8(path))) << path;
}

class UpdateRecoveryTest : public ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(installOldRelease());
    }
};

TEST_F(UpdateRecoveryTest, AWrittenJournalIsCompletedFromWhereverTheCommitStopped)
{
    const UpdateJournal journal = stageRelease();
    ASSERT_EQ(writeUpdateJournal(root, journal), std::error_code());
    ASSERT_EQ(readUpdateJournal(root).journal, journal);
    // The commit got as far as moving every target aside, one database and the first file.
    ASSERT_EQ(moveTargetsAside(resolveJournal(root, journal)).outcome, AsideOutcome::AllMoved);
    {
        // Statements and marker commit in one transaction, so a.sql carries both or neither. The
        // recovery has to pass over it and still complete b.sql: a second ALTER TABLE would fail.
        // The block closes the connection before the recovery starts.
        RawDb a("dbs/a.sql");
        ASSERT_EQ(a.exec("BEGIN; INSERT INTO t VALUES (1); ALTER TABLE t ADD COLUMN b; "
                         "PRAGMA user_version = 123456; COMMIT"),
                  SQLITE_OK);
    }
    // The new logo is in place and its staged file gone, which the recovery must accept as done,
    // while the other two targets still have only their staged and side files.
    fs::rename("res/deep/logo.png.quendix-update", "res/deep/logo.png");

    ASSERT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);
    expectNewRelease();
    expectNoStagedOrSideFiles();

    ASSERT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent)
        << "a second start finds nothing to do";
    expectNewRelease();
}

// An exception from the observer stands for the process dying there.
TEST_F(UpdateRecoveryTest, ARecoveryInterruptedAtAnyStepIsFinishedByTheNextStart)
{
    struct Killed {};
    // Each round dies one step later than the one before. With three observer calls, rounds 0, 1
    // and 2 would throw and round 3 run through; interrupted is then 0 and the loop ends after
    // that round's checks. No count of steps has to be kept in the test.
    for (int steps = 0, interrupted = 1; interrupted; ++steps) {
        SCOPED_TRACE("interrupted after step " + std::to_string(steps));
        ASSERT_NO_FATAL_FAILURE(installOldRelease());
        ASSERT_EQ(writeUpdateJournal(root, stageRelease()), std::error_code());
        int seen = 0;
        try {
            recoverInterruptedUpdate(root, [&](const QString&) {
                // seen counts the calls before this one, so steps = 0 dies at the first.
                if (seen++ == steps)
                    throw Killed{};
            });
            interrupted = 0;
        } catch (const Killed&) {
        }

        // No observer this time: whatever the interrupted start left, this one has to finish, and
        // after an uninterrupted one it has to change nothing.
        ASSERT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);
        expectNewRelease();
        expectNoStagedOrSideFiles();
    }
}

// Only what the updater recorded goes: a school's own files that merely share the suffixes
// stay, beside their namesakes or not.
TEST_F(UpdateRecoveryTest,
       WithoutAJournalRecordedStagedFilesGoAndSideFilesGoBackWhereTheirTargetIsGone)
{
    // The record is made before the files exist. res/deep/logo.png.quendix-old is not recorded, so
    // below it counts as the user's own file.
    for (const QString& staged :
         {QStringLiteral("Quendix.exe.quendix-update"),
          QStringLiteral("res/deep/logo.png.quendix-update"),
          QStringLiteral("version.quendix-update"), QStringLiteral("Quendix.exe.quendix-old"),
          QStringLiteral("version.quendix-old")})
        ASSERT_TRUE(recordStagedFile(root, staged).done());
    // The returned journal is not written, so this is a run that stopped before its commit.
    stageRelease();
    put(QStringLiteral("update.journal.quendix-update"), "{\"format\"");
    // Here the target is missing, so its side file must be renamed back.
    fs::rename("Quendix.exe", "Quendix.exe.quendix-old");
    // Here the target is still there, so the recorded side file is stale and must be deleted;
    // going back, it would turn version=1.0 into 0.9.
    put(QStringLiteral("version.quendix-old"), "version=0.9");
    // The last one even bears a target's name and the side suffix. Each file holds its own name as
    // content, to be compared below.
    const char* const userFiles[] = {"Brief.odt", "Brief.odt.quendix-old",
                                     "res/deep/Plan.quendix-update",
                                     "res/deep/logo.png.quendix-old"};
    for (const char* user : userFiles)
        put(QString::fromUtf8(user), user);

    ASSERT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);

    expectOldRelease();
    for (const char* user : userFiles)
        EXPECT_EQ(content(QString::fromUtf8(user)), user);
    QFile::remove(QStringLiteral("res/deep/logo.png.quendix-old"));
    expectNoStagedOrSideFiles();
    EXPECT_FALSE(QFile::exists(QString::fromLatin1(stagingRecordFileName)));
}

TEST_F(UpdateRecoveryTest, AJournalThatCannotBeCompletedStaysForTheNextStart)
{
    UpdateJournal journal = stageRelease();
    // No table has this name, so the two statements before it succeed and the third fails. The
    // whole transaction must roll back: expectOldRelease() finds no row from the INSERT.
    journal.databases.front().statements.push_back(
        QStringLiteral("INSERT INTO missing VALUES (1)"));
    ASSERT_EQ(writeUpdateJournal(root, journal), std::error_code());

    EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Unfinished);

    // The next start needs both the journal and the staged files, so neither may be cleaned up
    // after the failure.
    EXPECT_TRUE(QFile::exists(QStringLiteral("update.journal")));
    expectOldRelease();
    EXPECT_EQ(content(QStringLiteral("Quendix.exe.quendix-update")), "new exe");
}

TEST_F(UpdateRecoveryTest, WhileAnotherHoldsTheInstallationNothingIsDone)
{
    ASSERT_EQ(writeUpdateJournal(root, stageRelease()), std::error_code());
    {
        // Held for the block only; the same call after it gets the lock and completes the update
        // from the untouched journal.
        const InstallationLock other(root);
        ASSERT_TRUE(other.held());
        EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Busy);
        expectOldRelease();
        EXPECT_TRUE(QFile::exists(QStringLiteral("update.journal")));
    }
    EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);
    expectNewRelease();
}

// The run recorded the databases it would commit; the registry may since have lost a row (a
// release renaming a school year in the same commit). The journal's list decides, and a
// database that is gone is never created.
TEST_F(UpdateRecoveryTest, ExactlyTheRecordedDatabasesAreCompletedAndNoneIsCreated)
{
    UpdateJournal journal = stageRelease();
    // d.sql does not exist and is passed over without spoiling the outcome; c.sql exists but is
    // not listed and stays empty.
    journal.databases.front().paths = {QStringLiteral("dbs/a.sql"), QStringLiteral("dbs/b.sql"),
                                       QStringLiteral("dbs/d.sql")};
    ASSERT_EQ(writeUpdateJournal(root, journal), std::error_code());
    // The registry no longer knows b, yet expectNewRelease() wants dbs/b.sql updated: the recovery
    // may not look the databases up there.
    ASSERT_EQ(RawDb("dbs/main_db.sql").exec("UPDATE object SET id = 'b2' WHERE id = 'b'"),
              SQLITE_OK);

    ASSERT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);

    expectNewRelease();
    EXPECT_EQ(RawDb("dbs/c.sql").rows("SELECT * FROM t"), std::vector<std::string>{});
    EXPECT_FALSE(QFile::exists(QStringLiteral("dbs/d.sql")));
}

// Whatever the run can record, its recovery accepts: a school-year id is either refused
// before any run opens its database, or its journal is read back and completed.
struct OddId {
    const char* name;
    QString id;
};

void PrintTo(const OddId& odd, std::ostream* out)
{
    *out << odd.name;
}

class SchoolYearIdJournalTest : public UpdateRecoveryTest,
                                public ::testing::WithParamInterface<OddId> {};

// Asks isPlainSchoolYearId() for the id's fate instead of listing it in the table, so both ways
// out are held to their promise whichever ids the function accepts.
TEST_P(SchoolYearIdJournalTest, IsRefusedUpFrontOrRecordedAndRecovered)
{
    const QString id = GetParam().id;
    const QString path = QStringLiteral("dbs/") + id + QStringLiteral(".sql");
    if (!isPlainSchoolYearId(id)) {
        mainDB registry(QStringLiteral("dbs/main_db.sql"));
        EXPECT_FALSE(registry.insert_new_object(object_school_year(id, id, 2024, {33}, 1, 0)));
        return;
    }
    // An accepted id needs a real database, since a missing one would be passed over and the
    // marker check below would have nothing to read.
    put(path, {});
    ASSERT_EQ(RawDb(path.toUtf8().constData()).exec("CREATE TABLE t (a)"), SQLITE_OK);
    UpdateJournal journal = stageRelease();
    journal.databases.front().paths.push_back(path);
    ASSERT_EQ(writeUpdateJournal(root, journal), std::error_code());
    ASSERT_EQ(readUpdateJournal(root).journal, journal);

    ASSERT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);
    expectNewRelease();
    EXPECT_EQ(RawDb(path.toUtf8().constData()).value("PRAGMA user_version"), "123456");
}

// The ids hold characters or names that a file system, a path or JSON may treat specially:
// "sy%2F02" must not be decoded to a slash, and CON is a device name on Windows.
INSTANTIATE_TEST_SUITE_P(Ids, SchoolYearIdJournalTest,
                         ::testing::Values(OddId{"Pipe", QStringLiteral("sy-02|b")},
                                           OddId{"Tab", QStringLiteral("sy-02\tb")},
                                           OddId{"Quote", QStringLiteral("sy \"02\"")},
                                           OddId{"StarAndQuestionMark", QStringLiteral("sy-*?")},
                                           OddId{"AngleBrackets", QStringLiteral("<sy>")},
                                           OddId{"Colon", QStringLiteral("sy:02")},
                                           OddId{"Backslash", QStringLiteral("sy\\02")},
                                           OddId{"Delete", QStringLiteral("sy\x7f")},
                                           OddId{"DotsAndBlanks", QStringLiteral(" sy 02 . ")},
                                           OddId{"Umlauts", QStringLiteral("Schuljahr Ä-2025")},
                                           OddId{"LeadingDots", QStringLiteral("..sy")},
                                           OddId{"DeviceName", QStringLiteral("CON")},
                                           OddId{"Percent", QStringLiteral("sy%2F02")}),
                         [](const ::testing::TestParamInfo<OddId>& info) {
                             return info.param.name;
                         });

TEST_F(UpdateRecoveryTest, ARunningExecutableMovesAsideAndItsSideFileGoesAtALaterStart)
{
    ASSERT_EQ(writeUpdateJournal(root, stageRelease()), std::error_code());
    {
        EmulatedSharing sharing;
        // The move aside is allowed and EmulatedSharing follows the file to
        // Quendix.exe.quendix-old, where deleting it is still denied. The update counts as
        // finished all the same; only the side file waits.
        sharing.hold("Quendix.exe", EmulatedSharing::Holder::RunningExecutable);

        ASSERT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);
        expectNewRelease();
        EXPECT_EQ(content(QStringLiteral("Quendix.exe.quendix-old")), "old exe");
    }
    ASSERT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);
    expectNoStagedOrSideFiles();
}

// The disk's refusal to delete a side file is told once per start, and a later start retries.
TEST_F(UpdateRecoveryTest, ASideFileThatCannotGoIsNamedOnceAndGoesAtALaterStart)
{
    ASSERT_EQ(writeUpdateJournal(root, stageRelease()), std::error_code());
    {
        EmulatedSharing sharing;
        // By name, though the file does not exist yet: the recovery creates it when it moves
        // version aside and then fails to delete it.
        sharing.fail("version.quendix-old", FileCall::Remove,
                     std::make_error_code(std::errc::io_error));
        ::testing::internal::CaptureStdout();

        ASSERT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);

        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "update error: cannot remove version.quendix-old: Input/output error\n");
        expectNewRelease();
    }
    ASSERT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);
    expectNoStagedOrSideFiles();
}

TEST_F(UpdateRecoveryTest, AHeldDocumentKeepsTheJournalUntilItIsReleased)
{
    const UpdateJournal journal = stageRelease();
    ASSERT_EQ(writeUpdateJournal(root, journal), std::error_code());
    {
        EmulatedSharing sharing;
        // check() refuses to move an open document with device_or_resource_busy, which makes the
        // outcome Held.
        sharing.hold("res/deep/logo.png", EmulatedSharing::Holder::OpenDocument);
        EXPECT_EQ(moveTargetsAside(resolveJournal(root, journal)).outcome, AsideOutcome::Held);
        EXPECT_EQ(content(QStringLiteral("Quendix.exe")), "old exe") << "moved back";
        EXPECT_FALSE(QFile::exists(QStringLiteral("Quendix.exe.quendix-old")));

        EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Unfinished);
        EXPECT_TRUE(QFile::exists(QStringLiteral("update.journal")));
        EXPECT_EQ(content(QStringLiteral("res/deep/logo.png")), "old logo");
    }
    ASSERT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);
    expectNewRelease();
    expectNoStagedOrSideFiles();
}

// A link planted where the recovery would act must not carry a write outside.
TEST_F(UpdateRecoveryTest, LinksPlantedAtStagedNamesOrFoldersAreNotFollowed)
{
    // Beside the installation folder and so perhaps left by an earlier run; it is cleared first,
    // because the file count below depends on it.
    QDir outside(QStringLiteral("../outside"));
    outside.removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("../outside/deep")));
    put(QStringLiteral("../outside/secret"), "secret");
    put(QStringLiteral("../outside/deep/logo.png"), "outside logo");

    for (int linked = 0; linked < 2; ++linked) {
        SCOPED_TRACE(linked == 0 ? "staged file is a link" : "folder is a link");
        ASSERT_NO_FATAL_FAILURE(installOldRelease());
        ASSERT_EQ(writeUpdateJournal(root, stageRelease()), std::error_code());
        if (linked == 0) {
            QFile::remove(QStringLiteral("res/deep/logo.png.quendix-update"));
            // The link stands where the new logo was, and what it leads to does not have the
            // recorded content.
            fs::create_symlink(fs::absolute("../outside/secret"),
                               "res/deep/logo.png.quendix-update");
        } else {
            // The real folder, with the staged logo in it, steps aside for a link. A recovery that
            // followed it would rename or replace the logo.png outside.
            fs::rename("res/deep", "res/deep-moved");
            fs::create_directory_symlink(fs::absolute("../outside/deep"), "res/deep");
        }

        EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Unfinished);

        EXPECT_EQ(content(QStringLiteral("../outside/secret")), "secret");
        EXPECT_EQ(content(QStringLiteral("../outside/deep/logo.png")), "outside logo");
        // A count of one shows that no staged or side file was created there.
        EXPECT_EQ(QDir(QStringLiteral("../outside/deep")).entryList(QDir::Files).size(), 1);
        if (linked == 1) {
            // fs::remove() deletes the link and not the folder behind it; then the real folder
            // gets its name back.
            fs::remove("res/deep");
            fs::rename("res/deep-moved", "res/deep");
        }
    }
}

struct BadJournal {
    const char* name;
    // A function, so the bytes are built when the case runs; one of them exceeds
    // maxUpdateJournalBytes.
    std::function<QByteArray()> content;
};

void PrintTo(const BadJournal& journal, std::ostream* out)
{
    *out << journal.name;
}

// files and databases are JSON arrays pasted in as text, so a case spells out only the parts it is
// about and the rest stays the same.
QByteArray journalWith(const char* files, const char* databases = "[\"dbs/a.sql\"]", int format = 2)
{
    return QStringLiteral(
               "{\"format\": %1, \"version\": \"1.5\", \"marker\": 7, \"files\": %2, "
               "\"databases\": [{\"paths\": %3, \"statements\": "
               "[\"INSERT INTO t VALUES (1)\"]}]}")
        .arg(format)
        .arg(QString::fromUtf8(files), QString::fromUtf8(databases))
        .toUtf8();
}

// A journal that cannot be trusted is never acted on: databases may have committed already,
// so neither it nor a staged file may go, and nothing may be written where it points.
class UntrustedJournalTest : public UpdateRecoveryTest,
                             public ::testing::WithParamInterface<BadJournal> {};

TEST_P(UntrustedJournalTest, ChangesNothingAndFailsUntilItCanBeRead)
{
    stageRelease();
    const QByteArray journal = GetParam().content();
    put(QStringLiteral("update.journal"), journal);

    EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Unfinished);
    // The second start must refuse too: the first may not have removed or altered the journal.
    EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Unfinished);

    expectOldRelease();
    EXPECT_EQ(content(QStringLiteral("update.journal")), journal);
    EXPECT_EQ(content(QStringLiteral("Quendix.exe.quendix-update")), "new exe");
    EXPECT_FALSE(QFile::exists(QStringLiteral("../outside-target")));
}

// Truncated cuts after 60 bytes, inside the files list at ["vers. NotJson passes its length, 9,
// because the text starts with a null byte that would otherwise end it. ForeignSeparator's four
// backslashes are two in the JSON and one in the path. MAIN_DB.sql differs from the registry's
// name only in case, which Windows file names ignore.
INSTANTIATE_TEST_SUITE_P(
    Journals, UntrustedJournalTest,
    ::testing::Values(
        BadJournal{"Truncated", [] { return journalWith("[\"version\"]").left(60); }},
        BadJournal{"NotJson", [] { return QByteArray("\x00\x01garbage", 9); }},
        BadJournal{"FutureFormat", [] { return journalWith("[\"version\"]", "[]", 3); }},
        BadJournal{"NoFormat", [] { return QByteArray("{\"version\": \"1.5\"}"); }},
        BadJournal{"AbsolutePath", [] { return journalWith("[\"/tmp/outside-target\"]"); }},
        BadJournal{"ClimbingPath", [] { return journalWith("[\"../outside-target\"]"); }},
        BadJournal{"ForeignSeparator", [] { return journalWith("[\"..\\\\outside-target\"]"); }},
        BadJournal{"DriveLetter", [] { return journalWith("[\"C:/Quendix/version\"]"); }},
        BadJournal{"DatabaseOutsideDbs", [] { return journalWith("[]", "[\"../x.sql\"]"); }},
        BadJournal{"DatabaseOfNoPlainId", [] { return journalWith("[]", "[\"dbs/a|b.sql\"]"); }},
        BadJournal{"RegistryAsASchoolYear",
                   [] { return journalWith("[]", "[\"dbs/MAIN_DB.sql\"]"); }},
        BadJournal{"DatabaseAsTarget", [] { return journalWith("[\"dbs/main_db.sql\"]"); }},
        BadJournal{"LockFileAsTarget", [] { return journalWith("[\"update.lock\"]"); }},
        BadJournal{"LogAsTarget", [] { return journalWith("[\"logs/error.log\"]"); }},
        BadJournal{"SideFileAsTarget", [] { return journalWith("[\"Quendix.exe.quendix-old\"]"); }},
        BadJournal{"FormScratchAsTarget", [] { return journalWith("[\"Quendix.exe.form\"]"); }},
        BadJournal{"DeviceNameAsTarget", [] { return journalWith("[\"res/aux.png\"]"); }},
        BadJournal{"FolderAsTarget", [] { return journalWith("[\"res/deep\", \"version\"]"); }},
        BadJournal{"RefusedStatement",
                   [] {
                       return journalWith("[\"version\"]")
                           .replace("INSERT INTO t VALUES (1)", "PRAGMA writable_schema = 1");
                   }},
        BadJournal{"TwoStatementsInOne",
                   [] {
                       return journalWith("[\"version\"]")
                           .replace("INSERT INTO t VALUES (1)",
                                    "INSERT INTO t VALUES (1); DROP TABLE t");
                   }},
        BadJournal{"TooLarge",
                   [] {
                       QByteArray big = journalWith("[\"version\"]");
                       // Blanks after the opening brace keep the JSON valid and make the text
                       // maxUpdateJournalBytes longer than before, so it exceeds the limit by its
                       // former length.
                       big.insert(1, QByteArray(maxUpdateJournalBytes, ' '));
                       return big;
                   }}),
    [](const ::testing::TestParamInfo<BadJournal>& info) { return info.param.name; });

// Never waited on, never followed: a FIFO would block every start of both programs.
TEST_F(UpdateRecoveryTest, AJournalThatIsNoRegularFileIsNotActedOn)
{
    ASSERT_EQ(writeUpdateJournal(root, stageRelease()), std::error_code());
    // A complete journal under another name: the link planted below leads to it, so a recovery
    // that followed links would complete the update and fail expectOldRelease().
    fs::rename("update.journal", "journal-elsewhere");
    const std::function<void()> plant[] = {
        [] { fs::create_directory("update.journal"); },
        [] { ASSERT_EQ(::mkfifo("update.journal", 0644), 0); },
        [] { fs::create_symlink("journal-elsewhere", "update.journal"); },
    };
    for (const auto& planted : plant) {
        ASSERT_NO_FATAL_FAILURE(planted());

        EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Unfinished);

        expectOldRelease();
        EXPECT_EQ(content(QStringLiteral("Quendix.exe.quendix-update")), "new exe");
        fs::remove("update.journal");
    }
}

TEST_F(UpdateRecoveryTest, AJournalLargerThanItsRecoveryReadsIsNeverWritten)
{
    UpdateJournal journal = stageRelease();
    // Control characters grow sixfold in JSON.
    journal.databases.front().statements.push_back(
        QStringLiteral("SELECT '%1'").arg(QString(maxUpdateJournalBytes / 6 + 1, QChar(1))));
    EXPECT_GT(updateJournalBytes(journal), maxUpdateJournalBytes);

    // The writer has to apply the reader's limit, as such a journal would otherwise leave each
    // later start Unfinished, like the TooLarge case.
    EXPECT_EQ(writeUpdateJournal(root, journal), std::errc::file_too_large);

    EXPECT_FALSE(QFile::exists(QStringLiteral("update.journal")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("update.journal.quendix-update")));
}

// Another user's lock file can be locked (it is opened for reading); anything else in its
// place is a failure with a log line, never Busy, which would let the program go on.
TEST_F(UpdateRecoveryTest, ALockFileThatCannotBeLockedFailsAndSaysWhy)
{
    ASSERT_EQ(writeUpdateJournal(root, stageRelease()), std::error_code());
    // The link leads to the existing version file, so following it would put the lock on that file
    // instead of failing.
    const std::function<void()> plant[] = {
        [] { fs::create_directory("update.lock"); },
        [] { fs::create_symlink("version", "update.lock"); },
        [] { ASSERT_EQ(::mkfifo("update.lock", 0644), 0); },
    };
    for (const auto& planted : plant) {
        ASSERT_NO_FATAL_FAILURE(planted());
        ::testing::internal::CaptureStdout();

        EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Unfinished);

        EXPECT_TRUE(QString::fromStdString(::testing::internal::GetCapturedStdout())
                        .startsWith(QStringLiteral("update recovery: cannot lock update.lock: ")));
        expectOldRelease();
        fs::remove("update.lock");
    }
    // Readable but not writable, even for its owner, like a lock file that belongs to someone
    // else. Locking it must work without opening it for writing.
    put(QStringLiteral("update.lock"), {});
    fs::permissions("update.lock",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);
    expectNewRelease();
}

// A completion that fails after the targets moved aside puts the old executable and version
// back, so that the installation still starts; the journal then completes the update.
TEST_F(UpdateRecoveryTest, AFailedCompletionLeavesNoTargetMissing)
{
    UpdateJournal journal = stageRelease();
    ASSERT_EQ(writeUpdateJournal(root, journal), std::error_code());
    ASSERT_EQ(moveTargetsAside(resolveJournal(root, journal)).outcome, AsideOutcome::AllMoved);
    {
        RawDb blocker("dbs/b.sql");
        // The SELECT inside BEGIN keeps a shared lock on b.sql until the connection closes, so the
        // update cannot commit there. a.sql is not blocked and may already be done, in which case
        // the recovery below must not run its statements again.
        ASSERT_EQ(blocker.exec("PRAGMA busy_timeout = 0; BEGIN; SELECT * FROM t"), SQLITE_OK);
        // Not the planning program: a browser that holds a read transaction.
        EXPECT_FALSE(completeUpdate(resolveJournal(root, journal)).done());
        putBackTargetsLeftAside(resolveJournal(root, journal));
    }
    EXPECT_EQ(content(QStringLiteral("Quendix.exe")), "old exe");
    EXPECT_EQ(content(QStringLiteral("version")), "version=1.0");
    ASSERT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);
    expectNewRelease();
    expectNoStagedOrSideFiles();
}

// A staged file that another program (a virus scanner) removed or changed after the run checked
// it is never taken for the release's. While nothing of the update took effect it is undone;
// once a database carries it, it waits, with the old executable and version in place, until
// the file is back.
struct StagedFileLoss {
    const char* name;
    bool movedAside;
    bool databaseCommitted;
    QByteArray stagedNow;  // empty: removed
};

void PrintTo(const StagedFileLoss& loss, std::ostream* out)
{
    *out << loss.name;
}

class StagedFileLossTest : public UpdateRecoveryTest,
                           public ::testing::WithParamInterface<StagedFileLoss> {};

TEST_P(StagedFileLossTest, UndoesAnUntouchedUpdateAndOtherwiseWaitsForTheFile)
{
    const StagedFileLoss& loss = GetParam();
    const UpdateJournal journal = stageRelease();
    // Journal and fingerprints are made before the file is removed or changed, so they still
    // describe the original.
    ASSERT_EQ(writeUpdateJournal(root, journal), std::error_code());
    if (loss.movedAside)
        ASSERT_EQ(moveTargetsAside(resolveJournal(root, journal)).outcome, AsideOutcome::AllMoved);
    if (loss.databaseCommitted)
        ASSERT_EQ(RawDb("dbs/a.sql")
                      .exec("BEGIN; INSERT INTO t VALUES (1); ALTER TABLE t ADD "
                            "COLUMN b; PRAGMA user_version = 123456; COMMIT"),
                  SQLITE_OK);
    if (loss.stagedNow.isEmpty())
        fs::remove("Quendix.exe.quendix-update");
    else
        put(QStringLiteral("Quendix.exe.quendix-update"), loss.stagedNow);

    ::testing::internal::CaptureStdout();
    const RecoveryOutcome outcome = recoverInterruptedUpdate(root);
    const QString log = QString::fromStdString(::testing::internal::GetCapturedStdout());

    const QString fate =
        loss.stagedNow.isEmpty() ? QStringLiteral("removed") : QStringLiteral("changed");
    EXPECT_TRUE(log.startsWith(QStringLiteral("update error: Quendix.exe.quendix-update was ") +
                               fate + QStringLiteral(" by another program")))
        << log.toStdString();
    // Nothing took effect yet: targets moved aside go back, and the staged files, the journal and
    // the staging record are removed.
    if (!loss.databaseCommitted) {
        EXPECT_EQ(outcome, RecoveryOutcome::Consistent);
        expectOldRelease();
        expectNoStagedOrSideFiles();
        EXPECT_FALSE(QFile::exists(QString::fromLatin1(stagingRecordFileName)));
        return;
    }
    // a.sql cannot go back, so the update must be finished later: the journal stays, and the old
    // files are put back so that the program starts meanwhile.
    EXPECT_EQ(outcome, RecoveryOutcome::Unfinished);
    EXPECT_TRUE(QFile::exists(QStringLiteral("update.journal")));
    EXPECT_EQ(content(QStringLiteral("Quendix.exe")), "old exe");
    EXPECT_EQ(content(QStringLiteral("version")), "version=1.0");
    // Shows that the staged files are checked before the databases are worked on.
    EXPECT_EQ(RawDb("dbs/b.sql").rows("SELECT * FROM t"), std::vector<std::string>{})
        << "no database is completed while the file is missing";

    // The same bytes as in stageRelease(), so the fingerprint matches again; a.sql, which has its
    // marker, must not get a second row.
    put(QStringLiteral("Quendix.exe.quendix-update"), "new exe");  // back from the quarantine
    EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);
    expectNewRelease();
    expectNoStagedOrSideFiles();
}

// "NEW EXE" is as long as "new exe", seven bytes, so a change of content has to be noticed without
// a change of size. databaseCommitted occurs only together with movedAside, the order the commit
// keeps.
INSTANTIATE_TEST_SUITE_P(
    Losses, StagedFileLossTest,
    ::testing::Values(StagedFileLoss{"RemovedBeforeAnyMove", false, false, {}},
                      StagedFileLoss{"RemovedAfterTheMovesAside", true, false, {}},
                      StagedFileLoss{"ChangedAfterTheMovesAside", true, false, "NEW EXE"},
                      StagedFileLoss{"RemovedAfterADatabaseCommitted", true, true, {}},
                      StagedFileLoss{"ChangedAfterADatabaseCommitted", true, true, "NEW EXE"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
