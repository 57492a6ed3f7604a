// The write transaction an update run holds on a database: a savepoint per statement, and
// statements refused that would end or escape the transaction.
#include "db_test_support.h"

#include <quendix/db/main_db.h>
#include <quendix/db/release_replay.h>

#include <QFile>

#include <optional>

using namespace quendix;
using namespace quendix::dbtest;

namespace {

// Relative to the working directory. The raw connections below repeat this path as a literal, so
// the two must change together, or they would read another file than the one written.
const QString registryPath = QStringLiteral("dbs/main_db.sql");

// run_update_sql returns a rejection on failure and an empty optional on success, so "no value"
// becomes true here. The reason is dropped; a test that checks the reason calls run_update_sql
// itself.
bool ran(Database& db, const QString& sql)
{
    return !db.run_update_sql(sql).has_value();
}

class UpdateTransactionTest : public ScratchDirTest {};

struct RefusedCase {
    const char* sql;
    const char* refused;  // what the failure names after "statement not allowed in a release: "
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusedCase. With it, a failing parameter prints as its SQL instead of as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* out)
{
    *out << c.sql;
}

class RefusedStatementTest : public ScratchDirTest,
                             public ::testing::WithParamInterface<RefusedCase> {};

// Each is refused, counts as one failure, and the transaction around it goes on unharmed.
TEST_P(RefusedStatementTest, IsRejectedAndTheTransactionGoesOn)
{
    // The file exists before the ATTACH case runs, so that case cannot fail merely because there
    // is nothing to attach.
    QFile(QStringLiteral("other.sql")).open(QIODevice::WriteOnly);
    mainDB db(registryPath);
    ASSERT_TRUE(ran(db, QStringLiteral("CREATE TABLE t (a)")));
    // Row 1 is written before the refused statement and row 2 after it. Reading both back at the
    // end shows that the refusal neither undid earlier work nor blocked later work.
    ASSERT_TRUE(ran(db, QStringLiteral("INSERT INTO t VALUES (1)")));

    const std::optional<Database::UpdateRejection> rejection =
        db.run_update_sql(QString::fromUtf8(GetParam().sql));
    // Must stop the test on an empty optional, because the next lines dereference it.
    ASSERT_TRUE(rejection);
    EXPECT_EQ(rejection->reason.toStdString(),
              std::string("statement not allowed in a release: ") + GetParam().refused);
    EXPECT_FALSE(rejection->unwritable()) << "the release is at fault, not the computer";

    EXPECT_TRUE(db.has_update_transaction());
    EXPECT_TRUE(ran(db, QStringLiteral("INSERT INTO t VALUES (2)")));
    // The number given to the commit is stored as the database's user_version, which is read back
    // below.
    ASSERT_TRUE(db.commit_update_transaction(4711));
    db.close_db();
    RawDb raw("dbs/main_db.sql");
    EXPECT_EQ(raw.rows("SELECT a FROM t"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(raw.value("PRAGMA user_version"), "4711");
    EXPECT_EQ(raw.value("PRAGMA journal_mode"), "delete");
    EXPECT_EQ(raw.rows("PRAGMA database_list").size(), 1u) << "nothing attached";
}

INSTANTIATE_TEST_SUITE_P(
    Statements, RefusedStatementTest,
    ::testing::Values(RefusedCase{"VACUUM", "VACUUM"}, RefusedCase{"BEGIN", "BEGIN"},
                      RefusedCase{"BEGIN IMMEDIATE", "BEGIN"}, RefusedCase{"COMMIT", "COMMIT"},
                      RefusedCase{"END TRANSACTION", "COMMIT"}, RefusedCase{"ROLLBACK", "ROLLBACK"},
                      RefusedCase{"SAVEPOINT mine", "SAVEPOINT mine"},
                      RefusedCase{"RELEASE quendix_statement", "RELEASE quendix_statement"},
                      RefusedCase{"ROLLBACK TO quendix_statement", "ROLLBACK TO quendix_statement"},
                      RefusedCase{"ATTACH 'other.sql' AS other", "ATTACH"},
                      RefusedCase{"DETACH main", "DETACH"},
                      RefusedCase{"PRAGMA journal_mode = WAL", "PRAGMA journal_mode"},
                      RefusedCase{"PRAGMA synchronous = OFF", "PRAGMA synchronous"},
                      RefusedCase{"PRAGMA main.locking_mode = EXCLUSIVE", "PRAGMA locking_mode"},
                      RefusedCase{"PRAGMA writable_schema = ON", "PRAGMA writable_schema"},
                      RefusedCase{"PRAGMA user_version = 7", "PRAGMA user_version"},
                      RefusedCase{"pragma USER_VERSION", "PRAGMA user_version"}));

TEST_F(UpdateTransactionTest, AFailedStatementUndoesOnlyItsOwnChanges)
{
    mainDB db(registryPath);
    ASSERT_TRUE(ran(db, QStringLiteral("CREATE TABLE t (a NOT NULL)")));
    ASSERT_TRUE(ran(db, QStringLiteral("INSERT INTO t VALUES (1)")));

    // OR FAIL keeps the rows before the failing one unless the savepoint undoes them.
    EXPECT_FALSE(ran(db, QStringLiteral("INSERT OR FAIL INTO t VALUES (2), (NULL)")));
    // Fails because t exists already, a failure of another kind than the broken constraint above.
    EXPECT_FALSE(ran(db, QStringLiteral("CREATE TABLE t (b)")));

    // Succeeds after two failed statements: a failure ends its own statement, not the transaction,
    // and row 1 is still there to be committed.
    ASSERT_TRUE(db.commit_update_transaction(1));
    RawDb raw("dbs/main_db.sql");
    EXPECT_EQ(raw.rows("SELECT a FROM t"), std::vector<std::string>{"1"});
}

TEST_F(UpdateTransactionTest, NothingIsVisibleOrKeptUntilTheCommitAndARollbackLeavesNothing)
{
    mainDB db(registryPath);
    ASSERT_TRUE(ran(db, QStringLiteral("CREATE TABLE t (a)")));
    // A second connection to the same file, opened while the transaction is pending, to see what
    // others would see.
    RawDb other("dbs/main_db.sql");
    // Without a timeout, SQLite reports the lock at once instead of waiting for it to go away.
    ASSERT_EQ(other.exec("PRAGMA busy_timeout = 0"), SQLITE_OK);
    // Held exclusively, so that its commit never waits for a reader: nobody reads meanwhile.
    EXPECT_EQ(other.rows("SELECT name FROM sqlite_master WHERE name = 't'"),
              std::vector<std::string>{"prepare failed: database is locked"});
    // The marker is written by the commit, so it is still 0 while the statements are pending.
    EXPECT_EQ(db.update_marker(), 0);

    db.rollback_update_transaction();

    EXPECT_FALSE(db.has_update_transaction());
    QString failure;
    EXPECT_FALSE(db.commit_update_transaction(5, &failure)) << "no transaction left to commit";
    EXPECT_EQ(failure, QStringLiteral("no update transaction"));
    // Creating t a second time can only succeed if the first one is gone.
    EXPECT_TRUE(db.execute_sql(QStringLiteral("CREATE TABLE t (a)")))
        << "the table was rolled back";
    // Also shows that the failed commit above did not store its marker 5.
    EXPECT_EQ(other.value("PRAGMA user_version"), "0");
}

// The recovery's replay: all of a database's statements and its marker, or nothing of them,
// with the reason; a database that carries the marker already is left as it is.
TEST_F(UpdateTransactionTest, AReplayCommitsEverythingWithTheMarkerOrNothingAndSaysWhy)
{
    {
        // The inner block destroys this connection before the replay opens the same file itself.
        mainDB db(registryPath);
        ASSERT_TRUE(db.execute_sql(QStringLiteral("CREATE TABLE t (a)")));
    }
    // The first statement is valid and runs before the refused one, so a row left in t would
    // reveal a partial replay.
    const std::vector<QString> refused = {QStringLiteral("INSERT INTO t VALUES (1)"),
                                          QStringLiteral("COMMIT")};
    EXPECT_EQ(replayReleaseStatements(registryPath, refused, 7),
              QStringLiteral("statement not allowed in a release: COMMIT"));
    EXPECT_EQ(replayReleaseStatements(QStringLiteral("dbs/missing.sql"), refused, 7),
              QStringLiteral("unable to open database file (14)"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("dbs/missing.sql"))) << "never created";
    {
        RawDb raw("dbs/main_db.sql");
        EXPECT_EQ(raw.rows("SELECT a FROM t"), std::vector<std::string>{});
        EXPECT_EQ(raw.value("PRAGMA user_version"), "0");
    }

    const std::vector<QString> statements = {QStringLiteral("INSERT INTO t VALUES (1)")};
    // An empty optional means success; a failure returns its reason as text.
    EXPECT_EQ(replayReleaseStatements(registryPath, statements, 7), std::nullopt);
    // The database already carries marker 7, so the INSERT is skipped. Had it run again, t would
    // hold two rows of 1 instead of one.
    EXPECT_EQ(replayReleaseStatements(registryPath, statements, 7), std::nullopt)
        << "the marker says it is done";
    RawDb raw("dbs/main_db.sql");
    EXPECT_EQ(raw.rows("SELECT a FROM t"), std::vector<std::string>{"1"});
    EXPECT_EQ(raw.value("PRAGMA user_version"), "7");
}

}  // namespace
