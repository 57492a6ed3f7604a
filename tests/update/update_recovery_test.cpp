// A start after an interrupted update: the journal decides between completing the update and
// undoing what its staging left.
#include "db_test_support.h"

#include <quendix/update/update_journal.h>
#include <quendix/update/update_recovery.h>

#include <QFile>

#include <filesystem>

using namespace quendix;
using namespace quendix::dbtest;

namespace {

const std::filesystem::path root(".");

void put(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class UpdateRecoveryTest : public ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(installOldRelease());
    }

    static void installOldRelease()
    {
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("res/deep")));
        put(QStringLiteral("Quendix.exe"), "old exe");
        put(QStringLiteral("version"), "version=1.0");
        put(QStringLiteral("res/deep/logo.png"), "old logo");
        for (const char* path : {"dbs/a.sql", "dbs/b.sql"}) {
            put(QString::fromUtf8(path), {});  // an empty file is an empty database
            ASSERT_EQ(RawDb(path).exec("CREATE TABLE t (a)"), SQLITE_OK);
        }
    }

    // The commit of a run: every file staged, the journal written, no database committed.
    static UpdateJournal stageRelease()
    {
        put(QStringLiteral("Quendix.exe.quendix-update"), "new exe");
        put(QStringLiteral("res/deep/logo.png.quendix-update"), "new logo");
        put(QStringLiteral("version.quendix-update"), "version=1.5");
        return {QStringLiteral("1.5"),
                123456,
                {{QStringLiteral("res/deep/logo.png.quendix-update"),
                  QStringLiteral("res/deep/logo.png")},
                 {QStringLiteral("Quendix.exe.quendix-update"), QStringLiteral("Quendix.exe")},
                 {QStringLiteral("version.quendix-update"), QStringLiteral("version")}},
                QStringLiteral("version=1.5"),
                {{{QStringLiteral("dbs/a.sql"), QStringLiteral("dbs/b.sql")},
                  {QStringLiteral("INSERT INTO t VALUES (1)"),
                   QStringLiteral("ALTER TABLE t ADD COLUMN b")}}}};
    }

    static void expectNewRelease()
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

    static void expectOldRelease()
    {
        EXPECT_EQ(content(QStringLiteral("Quendix.exe")), "old exe");
        EXPECT_EQ(content(QStringLiteral("res/deep/logo.png")), "old logo");
        EXPECT_EQ(content(QStringLiteral("version")), "version=1.0");
        for (const char* path : {"dbs/a.sql", "dbs/b.sql"})
            EXPECT_EQ(RawDb(path).rows("SELECT * FROM t"), std::vector<std::string>{}) << path;
    }

    static void expectNoStagedFiles()
    {
        for (const char* path :
             {"Quendix.exe.quendix-update", "res/deep/logo.png.quendix-update",
              "version.quendix-update", "update.journal", "update.journal.quendix-update"})
            EXPECT_FALSE(QFile::exists(QString::fromUtf8(path))) << path;
    }
};

TEST_F(UpdateRecoveryTest, AWrittenJournalIsCompletedFromWhereverTheCommitStopped)
{
    const UpdateJournal journal = stageRelease();
    ASSERT_TRUE(writeUpdateJournal(root, journal));
    ASSERT_EQ(readUpdateJournal(root).journal, journal);
    // The commit got as far as one database and the first file.
    {
        RawDb a("dbs/a.sql");
        ASSERT_EQ(a.exec("BEGIN; INSERT INTO t VALUES (1); ALTER TABLE t ADD COLUMN b; "
                         "PRAGMA user_version = 123456; COMMIT"),
                  SQLITE_OK);
    }
    std::filesystem::rename("res/deep/logo.png.quendix-update", "res/deep/logo.png");

    ASSERT_TRUE(recoverInterruptedUpdate(root));
    expectNewRelease();
    expectNoStagedFiles();

    ASSERT_TRUE(recoverInterruptedUpdate(root)) << "a second start finds nothing to do";
    expectNewRelease();
}

// An exception from the observer stands for the process dying there.
TEST_F(UpdateRecoveryTest, ARecoveryInterruptedAtAnyStepIsFinishedByTheNextStart)
{
    struct Killed {};
    int steps = 0;
    for (bool interrupted = true; interrupted; ++steps) {
        SCOPED_TRACE("interrupted after step " + std::to_string(steps));
        ASSERT_NO_FATAL_FAILURE(installOldRelease());
        ASSERT_TRUE(writeUpdateJournal(root, stageRelease()));
        int seen = 0;
        try {
            recoverInterruptedUpdate(root, [&](const QString&) {
                if (seen++ == steps)
                    throw Killed{};
            });
            interrupted = false;
        } catch (const Killed&) {
        }

        ASSERT_TRUE(recoverInterruptedUpdate(root));
        expectNewRelease();
        expectNoStagedFiles();
    }
    EXPECT_EQ(steps, 7) << "two databases, three files, the journal, and no interruption";
}

TEST_F(UpdateRecoveryTest, WithoutAJournalOrWithABrokenOneTheStagedFilesGoAndNothingChanges)
{
    for (const QByteArray& journal :
         {QByteArray(), QByteArray("{\"format\": 1, \"version\": \"1.")}) {
        SCOPED_TRACE(journal.isEmpty() ? "no journal" : "broken journal");
        stageRelease();
        put(QStringLiteral("update.journal.quendix-update"), "{\"format\"");
        if (!journal.isEmpty())
            put(QStringLiteral("update.journal"), journal);

        ASSERT_TRUE(recoverInterruptedUpdate(root));

        expectOldRelease();
        expectNoStagedFiles();
    }
}

TEST_F(UpdateRecoveryTest, AJournalThatCannotBeCompletedStaysForTheNextStart)
{
    UpdateJournal journal = stageRelease();
    journal.databases.front().statements.push_back(
        QStringLiteral("INSERT INTO missing VALUES (1)"));
    ASSERT_TRUE(writeUpdateJournal(root, journal));

    EXPECT_FALSE(recoverInterruptedUpdate(root));

    EXPECT_TRUE(QFile::exists(QStringLiteral("update.journal")));
    expectOldRelease();
    EXPECT_EQ(content(QStringLiteral("Quendix.exe.quendix-update")), "new exe");
}

}  // namespace
