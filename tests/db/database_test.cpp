// The frame shared by both database classes, exercised through mainDB and schoolYearDB.
#include "db_test_support.h"
#include "sqlite_wait_counter.h"

#include <quendix/db/main_db.h>
#include <quendix/db/school_year_db.h>

#include <QFile>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

using namespace quendix;
using namespace quendix::dbtest;
using quendix::testing::installSqliteWaitCounter;
using quendix::testing::sqliteWaits;
using namespace std::chrono_literals;

namespace {

// Sender expected for connection, schema and statement messages of both classes; a failing teacher
// operation reports under "Lehrkräfte" instead.
const QString frame = QStringLiteral("Database");
// Relative on purpose: it resolves against the scratch directory that the fixture makes current,
// so tests do not share a file. The same text also appears inside the expected messages.
const QString registryPath = QStringLiteral("dbs/main_db.sql");

// The surname is what the expected failure messages and the "MusterA1" query below contain, so
// changing it here breaks those checks.
object_teacher someTeacher()
{
    return object_teacher(QStringLiteral("MU"), QStringLiteral("Maria"), QStringLiteral("Muster"),
                          {});
}

// Databases are locals of the test bodies, so they are destroyed before the fixture's sink, to
// which their destructors still report.
class DatabaseFrameTest : public ScratchDirTest {};

TEST_F(DatabaseFrameTest, DefaultRegistryIsCreatedAndReportsEachStep)
{
    {
        // The inner block ends the database's life early, so the messages of its destructor can be
        // checked after it.
        mainDB db(registryPath, &sink);
        // take() also empties the sink, so the check after the block sees nothing but the
        // destructor's messages. A new registry has no rows, hence the count of 0.
        EXPECT_EQ(sink.take(),
                  (std::vector{debug(frame, "Datenbank dbs/main_db.sql verbunden"),
                               debug(frame, "Table object in dbs/main_db.sql erstellt"),
                               info(frame, "Es wurden 0 Schuljahre aus der Datenbank gelesen")}));
    }
    EXPECT_EQ(sink.take(), (std::vector{debug(frame, "Datenbank dbs/main_db.sql geschlossen"),
                                        debug(frame, "Database dbs/main_db.sql beendet")}));
    EXPECT_TRUE(QFile::exists(registryPath));

    mainDB withoutSink;  // the update application's form: default path, no sink
    EXPECT_TRUE(withoutSink.get_all_objects().empty());
    EXPECT_TRUE(withoutSink.execute_sql(QStringLiteral("SELECT * FROM object")));
}

TEST_F(DatabaseFrameTest, PathInMissingDirectoryFailsToConnect)
{
    const QString path = QStringLiteral("missing/main_db.sql");
    // Reported whenever an operation needs the connection and there is none.
    const QString lost =
        QStringLiteral("Fehler in Datenbank missing/main_db.sql - Verbindung abgebrochen");
    {
        mainDB db(path, &sink);
        // The constructor carries on after the failed open: creating the table and reading the
        // years each report the lost connection and then their own failure. Only the open itself
        // has a SQLite cause to name.
        EXPECT_EQ(sink.take(),
                  (std::vector{
                      error(frame, "Fehler beim Verbinden mit der Datenbank missing/main_db.sql"),
                      errorCause(frame, "unable to open database file (14)"), error(frame, lost),
                      error(frame, "Fehler beim Erstellen von Table object in missing/main_db.sql"),
                      error(frame, lost),
                      error(frame, "Fehler beim Auslesen der Schuljahre in missing/main_db.sql")}));
        EXPECT_TRUE(db.get_all_objects().empty());
        EXPECT_FALSE(db.execute_sql(QStringLiteral("SELECT 1")));
        // One message for two calls: get_all_objects() hands out the list held in memory without
        // logging, so this one comes from execute_sql().
        EXPECT_EQ(sink.take(), std::vector{error(frame, lost)});
        db.close_db();  // never opened: nothing to close, nothing to say
        EXPECT_TRUE(sink.take().empty());
    }
    // Unlike close_db() above, the destructor treats a connection that was never opened as an
    // error and logs two messages.
    EXPECT_EQ(sink.take(),
              (std::vector{error(frame, lost),
                           error(frame,
                                 "Fehler beim Schließen der Datenbank missing/main_db.sql. "
                                 "Datenbank nicht verbunden")}));
    // The failed open must not leave a file behind.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(DatabaseFrameTest, ExecuteSqlRunsExactlyOneStatement)
{
    schoolYearDB db(QStringLiteral("sql"));
    // UNIQUE is what makes the later insert of 6, 7 and 1 collide with the 1 already stored.
    ASSERT_TRUE(db.execute_sql(QStringLiteral("CREATE TABLE t (x UNIQUE)")));
    struct Case {
        const char* sql;
        bool result;
    };
    // The cases share one table and run in order, so each depends on the rows and transaction
    // state left by those before it. A text with a second statement is refused as a whole: neither
    // 3 nor 4 is stored, and the table survives the DROP. The final ROLLBACK fails because BEGIN
    // left no transaction open.
    const Case cases[] = {
        {"INSERT INTO t VALUES (1)", true},
        {"SELECT * FROM t", true},  // rows are dropped
        {"INSERT INTO t VALUES (2); -- trailing comment", true},
        {"INSERT INTO t VALUES (3); INSERT INTO t VALUES (4)", false},
        {"INSERT INTO t VALUES (5); DROP TABLE t", false},
        {"INSERT INTO t VALUES (6), (7), (1)", false},  // a failing statement keeps nothing
        {"INSERT INTO t VALUES (", false},
        {"BEGIN", true},  // committed at once, so later statements are still their own
        {"INSERT INTO t VALUES (8)", true},
        {"ROLLBACK", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db.execute_sql(QString::fromUtf8(c.sql)), c.result) << c.sql;

    RawDb raw("dbs/sql.sql");
    // Read through a second connection, which sees committed rows only. 1, 2 and 8 come from the
    // successful inserts; 6 and 7 went with the statement that failed on 1.
    EXPECT_EQ(raw.value("SELECT group_concat(x) FROM t"), "1,2,8");
}

TEST_F(DatabaseFrameTest, AlterTableThroughExecuteSqlReachesLaterOperations)
{
    schoolYearDB db(QStringLiteral("alter"));
    ASSERT_TRUE(db.execute_sql(QStringLiteral("ALTER TABLE teacher ADD COLUMN room TEXT")));
    // Inserting after the schema change shows that the typed operation copes with a column it does
    // not know. The new column is NULL until the UPDATE fills it.
    ASSERT_TRUE(db.new_teacher(someTeacher()));
    EXPECT_TRUE(db.execute_sql(QStringLiteral("UPDATE teacher SET room = 'A1'")));
    RawDb raw("dbs/alter.sql");
    // In SQL, joining text with NULL gives NULL, so "MusterA1" proves that both the insert and the
    // update took effect.
    EXPECT_EQ(raw.value("SELECT surname || room FROM teacher"), "MusterA1");
}

TEST_F(DatabaseFrameTest, CloseDbAndDestructorReportAsTheConnectionStands)
{
    const QString path = QStringLiteral("dbs/close.sql");
    {
        schoolYearDB db(QStringLiteral("close"), &sink);
        sink.take();
        db.close_db();
        db.close_db();  // closing again changes nothing but says so again
        EXPECT_EQ(sink.take(), (std::vector{debug(frame, "Datenbank dbs/close.sql geschlossen"),
                                            debug(frame, "Datenbank dbs/close.sql geschlossen")}));
        EXPECT_FALSE(db.execute_sql(QStringLiteral("SELECT 1")));
        EXPECT_FALSE(db.new_teacher(someTeacher()));
        // Drops the messages of the two refused calls, leaving the destructor's for the next
        // check.
        sink.take();
    }
    // With the connection already closed, the destructor logs this pair of errors in place of the
    // "geschlossen" and "beendet" messages of a normal end.
    EXPECT_EQ(
        sink.take(),
        (std::vector{error(frame, "Fehler in Datenbank dbs/close.sql - Verbindung abgebrochen"),
                     error(frame,
                           "Fehler beim Schließen der Datenbank dbs/close.sql. "
                           "Datenbank nicht verbunden")}));
}

TEST_F(DatabaseFrameTest, ForeignThreadIsTreatedAsNoConnection)
{
    schoolYearDB db(QStringLiteral("threads"), &sink);
    sink.take();
    // Both results start with the opposite of what is expected, so the checks pass only if the
    // thread really overwrote them.
    std::optional<RecordId> id = 42;
    bool sqlResult = true;
    // join() comes before any result is read, so the two threads never use the variables or the
    // database at the same time.
    std::thread([&] {
        id = db.new_teacher(someTeacher());
        sqlResult = db.execute_sql(QStringLiteral("CREATE TABLE from_thread (x)"));
        db.close_db();  // refused as well: the owner keeps its connection
    }).join();

    EXPECT_FALSE(id);
    EXPECT_FALSE(sqlResult);
    const auto lost = error(frame, "Fehler in Datenbank dbs/threads.sql - Verbindung abgebrochen");
    // new_teacher() gives the first two messages, the lost connection and its own failure;
    // execute_sql() and close_db() add one each.
    EXPECT_EQ(sink.take(),
              (std::vector{lost,
                           error(QStringLiteral("Lehrkräfte"),
                                 "Konnte Lehrkraft Muster nicht in die Datenbank eintragen"),
                           lost, lost}));

    // Id 1 shows that the attempt from the other thread stored no row.
    EXPECT_EQ(db.new_teacher(someTeacher()), 1);  // the owning thread still works
    RawDb raw("dbs/threads.sql");
    EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name = 'from_thread'"), "0");
}

TEST_F(DatabaseFrameTest, FileThatIsNoDatabaseFailsEveryOperation)
{
    // 36 bytes repeated 50 times make 1800, well beyond the 100-byte header that begins a SQLite
    // file.
    const QByteArray junk = QByteArray("this is a text file, not a database\n").repeated(50);
    QFile file(registryPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(junk);
    // Closing flushes the text to disk before the database opens the same path.
    file.close();

    mainDB db(registryPath, &sink);
    // SQLite does not read the file's content on opening, so connecting still succeeds. Code 26
    // appears with the first statement, and the constructor goes on to try the reading too.
    EXPECT_EQ(
        sink.take(),
        (std::vector{debug(frame, "Datenbank dbs/main_db.sql verbunden"),
                     error(frame, "Fehler beim Erstellen von Table object in dbs/main_db.sql"),
                     errorCause(frame, "file is not a database (26)"),
                     error(frame, "Fehler beim Auslesen der Schuljahre in dbs/main_db.sql"),
                     errorCause(frame, "file is not a database (26)")}));
    EXPECT_FALSE(db.insert_new_object(
        object_school_year(QStringLiteral("a"), QStringLiteral("A"), 2024, {}, 0, 0)));
    EXPECT_EQ(sink.take(),
              (std::vector{error(frame, "Fehler beim Erstellen des Schuljahres mit ID a"),
                           errorCause(frame, "file is not a database (26)")}));
    EXPECT_FALSE(db.execute_sql(QStringLiteral("CREATE TABLE t (x)")));

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // None of the failed operations may have changed a byte of the foreign file.
    EXPECT_EQ(file.readAll(), junk);
}

// The planning program's log may keep only errors: each failure still comes with its cause.
TEST_F(DatabaseFrameTest, ASinkKeepingOnlyErrorsGetsEachFailureWithItsCause)
{
    // Must be the path that schoolYearDB derives from the name "kaputt", or the database would
    // start with a new file and no failure.
    QFile file(QStringLiteral("dbs/kaputt.sql"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("no database\n").repeated(100));
    file.close();

    schoolYearDB db(QStringLiteral("kaputt"), &sink);
    std::vector<LoggedMessage> errors;
    for (const LoggedMessage& message : sink.take())
        if (message.type == LOGGING_TYPES::ERROR)
            errors.push_back(message);
    // The prefix is written out rather than built with errorCause(), which fixes the exact text a
    // reader of the log sees.
    EXPECT_EQ(errors,
              (std::vector{error(frame, "Fehler bei der Erstellung der Tables in dbs/kaputt.sql"),
                           error(frame, "Ursache: file is not a database (26)")}));
}

// Holds a lock on `path` from a second connection until release() (at the latest when it
// dies), then rolls back. `lockSql` is "BEGIN IMMEDIATE" (a writer) or "BEGIN; SELECT ..." (a
// reader that keeps others from committing).
class LockHolder {
public:
    // The connection lives entirely inside the thread. The promise is set after the lock statement
    // has run, and carries false if that failed; either way the thread then waits for the release
    // before it rolls back.
    LockHolder(std::string path, std::string lockSql)
        : thread([this, path = std::move(path), lockSql = std::move(lockSql)] {
              RawDb raw(path);
              locked.set_value(raw.exec(lockSql) == SQLITE_OK);
              releaseRequested.wait();
              raw.exec("ROLLBACK");
          })
    {
    }
    // The release must come before join(), since the thread ends only after it; the other order
    // would wait forever.
    ~LockHolder()
    {
        release();
        thread.join();
    }
    // The running thread holds `this`, so the object must stay where it was built.
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Call once per holder: get() uses up the future.
    bool waitUntilLocked() { return lockedFuture.get(); }
    void release()
    {
        // Setting a promise twice throws, and release() may be called by a test, even from another
        // thread, and again by the destructor.
        std::call_once(releasedOnce, [this] { releaseSignal.set_value(); });
    }

private:
    std::promise<bool> locked;
    std::future<bool> lockedFuture = locked.get_future();
    std::promise<void> releaseSignal;
    std::shared_future<void> releaseRequested = releaseSignal.get_future().share();
    std::once_flag releasedOnce;
    std::thread thread;  // last: it starts once everything it uses exists
};

// The lock is given up only once the statement waits for it: the wait began before the
// release, and the statement, which cannot succeed while the lock is held, ended after it.
TEST_F(DatabaseFrameTest, WaitsForALockThatIsReleasedWithinTheWait)
{
    ASSERT_TRUE(installSqliteWaitCounter());
    mainDB db(registryPath, &sink);  // the default wait
    LockHolder holder("dbs/main_db.sql", "BEGIN IMMEDIATE");
    ASSERT_TRUE(holder.waitUntilLocked());
    // Taken once the lock is held, so waits during setup do not count.
    const std::uint64_t waitsBefore = sqliteWaits();
    // Lets the releaser stop if the insert returns without ever waiting; otherwise its loop, and
    // the join below, would not end.
    std::atomic<bool> attemptEnded{false};
    std::uint64_t waitsAtRelease = 0;
    std::thread releaser([&] {
        while (sqliteWaits() == waitsBefore && !attemptEnded)
            std::this_thread::sleep_for(1ms);
        // Read before the release, so it proves that the wait came first.
        waitsAtRelease = sqliteWaits();
        holder.release();
    });

    // Stays on this thread, because the database refuses calls from any thread but its owner. That
    // is why the release needs a helper thread.
    const bool inserted = db.insert_new_object(
        object_school_year(QStringLiteral("y1"), QStringLiteral("2024/25"), 2024, {30}, 0, 0));
    attemptEnded = true;
    releaser.join();

    EXPECT_GT(waitsAtRelease, waitsBefore) << "released before the statement waited for it";
    EXPECT_TRUE(inserted);
    ASSERT_EQ(db.get_all_objects().size(), 1u);
}

struct HeldLock {
    const char* holder;
    std::string lockSql;
};

// GoogleTest finds this by argument type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const HeldLock& lock, std::ostream* out)
{
    *out << lock.holder;
}

class LockHeldBeyondTheWait : public DatabaseFrameTest,
                              public ::testing::WithParamInterface<HeldLock> {};

TEST_P(LockHeldBeyondTheWait, FailsTheOperationAndLeavesNothingWritten)
{
    ASSERT_TRUE(installSqliteWaitCounter());
    // The lock outlasts the whole call, so the short wait of 300 ms bounds how long the test
    // takes.
    schoolYearDB db(QStringLiteral("locked"), &sink, 300ms);
    sink.take();
    {
        LockHolder holder("dbs/locked.sql", GetParam().lockSql);
        ASSERT_TRUE(holder.waitUntilLocked());
        const std::uint64_t waitsBefore = sqliteWaits();
        EXPECT_FALSE(db.new_teacher(someTeacher()));  // the lock is released only afterwards
        EXPECT_GT(sqliteWaits(), waitsBefore) << "gave up without waiting";
    }
    const QString teachers = QStringLiteral("Lehrkräfte");
    EXPECT_EQ(sink.take(), (std::vector{error(teachers,
                                              "Konnte Lehrkraft Muster nicht in die Datenbank "
                                              "eintragen"),
                                        errorCause(teachers, "database is locked (5)")}));
    // Opened after the block has released the lock. In the reader case the insert gets as far as
    // its commit, so a count of 0 shows that it was rolled back.
    RawDb raw("dbs/locked.sql");
    EXPECT_EQ(raw.value("SELECT count(*) FROM teacher"), "0");
    EXPECT_EQ(db.new_teacher(someTeacher()), 1);  // no id was used up by the failed insert
}

// BEGIN alone takes no lock in SQLite; the SELECT after it takes a shared one that lasts until the
// rollback. The holder's name becomes part of the test name, so it may contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Holders, LockHeldBeyondTheWait,
    ::testing::Values(HeldLock{"Writer", "BEGIN IMMEDIATE"},
                      // blocks the commit only
                      HeldLock{"Reader", "BEGIN; SELECT count(*) FROM teacher"}),
    [](const ::testing::TestParamInfo<HeldLock>& info) { return std::string(info.param.holder); });

}  // namespace
