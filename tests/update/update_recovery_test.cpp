// A start after an interrupted update: the journal decides between completing the update and
// undoing what its staging left, and nothing but a readable, confined journal is acted on.
#include "db_test_support.h"
#include "emulated_sharing.h"

#include <quendix/update/installation_lock.h>
#include <quendix/update/update_journal.h>
#include <quendix/update/update_recovery.h>

#include <QDir>
#include <QFile>

#include <filesystem>
#include <functional>

using namespace quendix;
using namespace quendix::dbtest;
using quendix::testing::EmulatedSharing;

namespace {

namespace fs = std::filesystem;

const fs::path root(".");

void put(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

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
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("res/deep")));
    put(QStringLiteral("Quendix.exe"), "old exe");
    put(QStringLiteral("version"), "version=1.0");
    put(QStringLiteral("res/deep/logo.png"), "old logo");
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

// The commit of a run: every file staged, the journal written, nothing moved or committed.
UpdateJournal stageRelease()
{
    put(QStringLiteral("Quendix.exe.quendix-update"), "new exe");
    put(QStringLiteral("res/deep/logo.png.quendix-update"), "new logo");
    put(QStringLiteral("version.quendix-update"), "version=1.5");
    return {QStringLiteral("1.5"),
            123456,
            {QStringLiteral("res/deep/logo.png"), QStringLiteral("Quendix.exe"),
             QStringLiteral("version")},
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
        EXPECT_EQ(db.rows("SELECT a, b FROM t"), std::vector<std::string>{"1|NULL"}) << path;
        EXPECT_EQ(db.value("PRAGMA user_version"), "123456") << path;
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral("update.journal")));
}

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
    ASSERT_TRUE(writeUpdateJournal(root, journal));
    ASSERT_EQ(readUpdateJournal(root).journal, journal);
    // The commit got as far as moving every target aside, one database and the first file.
    ASSERT_TRUE(moveTargetsAside(root, journal));
    {
        RawDb a("dbs/a.sql");
        ASSERT_EQ(a.exec("BEGIN; INSERT INTO t VALUES (1); ALTER TABLE t ADD COLUMN b; "
                         "PRAGMA user_version = 123456; COMMIT"),
                  SQLITE_OK);
    }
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
    for (int steps = 0, interrupted = 1; interrupted; ++steps) {
        SCOPED_TRACE("interrupted after step " + std::to_string(steps));
        ASSERT_NO_FATAL_FAILURE(installOldRelease());
        ASSERT_TRUE(writeUpdateJournal(root, stageRelease()));
        int seen = 0;
        try {
            recoverInterruptedUpdate(root, [&](const QString&) {
                if (seen++ == steps)
                    throw Killed{};
            });
            interrupted = 0;
        } catch (const Killed&) {
        }

        ASSERT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);
        expectNewRelease();
        expectNoStagedOrSideFiles();
    }
}

TEST_F(UpdateRecoveryTest, WithoutAJournalStagedFilesGoAndSideFilesGoBackWhereTheirTargetIsGone)
{
    stageRelease();
    put(QStringLiteral("update.journal.quendix-update"), "{\"format\"");
    fs::rename("Quendix.exe", "Quendix.exe.quendix-old");
    put(QStringLiteral("version.quendix-old"), "version=0.9");

    ASSERT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);

    expectOldRelease();
    expectNoStagedOrSideFiles();
}

TEST_F(UpdateRecoveryTest, AJournalThatCannotBeCompletedStaysForTheNextStart)
{
    UpdateJournal journal = stageRelease();
    journal.databases.front().statements.push_back(
        QStringLiteral("INSERT INTO missing VALUES (1)"));
    ASSERT_TRUE(writeUpdateJournal(root, journal));

    EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Failed);

    EXPECT_TRUE(QFile::exists(QStringLiteral("update.journal")));
    expectOldRelease();
    EXPECT_EQ(content(QStringLiteral("Quendix.exe.quendix-update")), "new exe");
}

TEST_F(UpdateRecoveryTest, WhileAnotherHoldsTheInstallationNothingIsDone)
{
    ASSERT_TRUE(writeUpdateJournal(root, stageRelease()));
    {
        const InstallationLock other(root);
        ASSERT_TRUE(other.held());
        EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Busy);
        expectOldRelease();
        EXPECT_TRUE(QFile::exists(QStringLiteral("update.journal")));
    }
    EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);
    expectNewRelease();
}

TEST_F(UpdateRecoveryTest, ADatabaseIsNeverCreatedAndAnUnregisteredSchoolYearIsLeftAlone)
{
    UpdateJournal journal = stageRelease();
    journal.databases.front().paths = {QStringLiteral("dbs/a.sql"), QStringLiteral("dbs/b.sql"),
                                       QStringLiteral("dbs/c.sql"), QStringLiteral("dbs/d.sql")};
    ASSERT_TRUE(writeUpdateJournal(root, journal));

    ASSERT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);

    expectNewRelease();
    EXPECT_EQ(RawDb("dbs/c.sql").rows("SELECT * FROM t"), std::vector<std::string>{});
    EXPECT_FALSE(QFile::exists(QStringLiteral("dbs/d.sql")));
}

TEST_F(UpdateRecoveryTest, ARunningExecutableMovesAsideAndItsSideFileGoesAtALaterStart)
{
    ASSERT_TRUE(writeUpdateJournal(root, stageRelease()));
    {
        EmulatedSharing sharing;
        sharing.hold("Quendix.exe", EmulatedSharing::Holder::RunningExecutable);

        ASSERT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);
        expectNewRelease();
        EXPECT_EQ(content(QStringLiteral("Quendix.exe.quendix-old")), "old exe");
    }
    ASSERT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);
    expectNoStagedOrSideFiles();
}

TEST_F(UpdateRecoveryTest, AHeldDocumentKeepsTheJournalUntilItIsReleased)
{
    const UpdateJournal journal = stageRelease();
    ASSERT_TRUE(writeUpdateJournal(root, journal));
    {
        EmulatedSharing sharing;
        sharing.hold("res/deep/logo.png", EmulatedSharing::Holder::OpenDocument);
        EXPECT_FALSE(moveTargetsAside(root, journal));
        EXPECT_EQ(content(QStringLiteral("Quendix.exe")), "old exe") << "moved back";
        EXPECT_FALSE(QFile::exists(QStringLiteral("Quendix.exe.quendix-old")));

        EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Failed);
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
    QDir outside(QStringLiteral("../outside"));
    outside.removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("../outside/deep")));
    put(QStringLiteral("../outside/secret"), "secret");
    put(QStringLiteral("../outside/deep/logo.png"), "outside logo");

    for (int linked = 0; linked < 2; ++linked) {
        SCOPED_TRACE(linked == 0 ? "staged file is a link" : "folder is a link");
        ASSERT_NO_FATAL_FAILURE(installOldRelease());
        ASSERT_TRUE(writeUpdateJournal(root, stageRelease()));
        if (linked == 0) {
            QFile::remove(QStringLiteral("res/deep/logo.png.quendix-update"));
            fs::create_symlink(fs::absolute("../outside/secret"),
                               "res/deep/logo.png.quendix-update");
        } else {
            fs::rename("res/deep", "res/deep-moved");
            fs::create_directory_symlink(fs::absolute("../outside/deep"), "res/deep");
        }

        EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Failed);

        EXPECT_EQ(content(QStringLiteral("../outside/secret")), "secret");
        EXPECT_EQ(content(QStringLiteral("../outside/deep/logo.png")), "outside logo");
        EXPECT_EQ(QDir(QStringLiteral("../outside/deep")).entryList(QDir::Files).size(), 1);
        if (linked == 1) {
            fs::remove("res/deep");
            fs::rename("res/deep-moved", "res/deep");
        }
    }
}

struct BadJournal {
    const char* name;
    std::function<QByteArray()> content;
};

void PrintTo(const BadJournal& journal, std::ostream* out)
{
    *out << journal.name;
}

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

    EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Failed);
    EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Failed);

    expectOldRelease();
    EXPECT_EQ(content(QStringLiteral("update.journal")), journal);
    EXPECT_EQ(content(QStringLiteral("Quendix.exe.quendix-update")), "new exe");
    EXPECT_FALSE(QFile::exists(QStringLiteral("../outside-target")));
}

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
        BadJournal{"TooLarge",
                   [] {
                       QByteArray big = journalWith("[\"version\"]");
                       big.insert(1, QByteArray(maxUpdateJournalBytes, ' '));
                       return big;
                   }}),
    [](const ::testing::TestParamInfo<BadJournal>& info) { return info.param.name; });

TEST_F(UpdateRecoveryTest, AJournalThatCannotBeOpenedIsNotActedOn)
{
    stageRelease();
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("update.journal")));

    EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Failed);

    expectOldRelease();
    EXPECT_EQ(content(QStringLiteral("Quendix.exe.quendix-update")), "new exe");
    QDir(QStringLiteral("update.journal")).removeRecursively();
}

}  // namespace
