// Schema of a school-year database and the ids its tables hand out.
#include "school_year_db_fixture.h"

#include <QFile>

#include <functional>

using namespace quendix;
using namespace quendix::dbtest;

namespace {

const QString frame = QStringLiteral("Database");

// Callers append this list to their expected messages and compare the whole log, so its order has
// to match the order in which the tables are reported.
std::vector<LoggedMessage> tableMessages(const QString& path)
{
    std::vector<LoggedMessage> messages;
    for (const char* table : {"teacher", "ftimes", "general_subjects", "subjects", "classes",
                              "booking_ftimes", "booking_booking_subjects"})
        messages.push_back(
            debug(frame, QStringLiteral("Table %1 in %2 erstellt").arg(table, path)));
    return messages;
}

// Uses the plain scratch directory, because the other fixture opens its own database and discards
// the messages of the opening before the test body runs.
TEST_F(ScratchDirTest, NewSchoolYearFileGetsTheSevenTables)
{
    schoolYearDB db(QStringLiteral("2024-abc"), &sink);
    auto expected = std::vector{debug(frame, "Datenbank dbs/2024-abc.sql verbunden")};
    for (const auto& m : tableMessages(QStringLiteral("dbs/2024-abc.sql")))
        expected.push_back(m);
    EXPECT_EQ(sink.take(), expected);
    EXPECT_EQ(db.uuid(), QStringLiteral("2024-abc"));
    ASSERT_TRUE(QFile::exists(QStringLiteral("dbs/2024-abc.sql")));

    // Opened while db is still connected. A second SQLite connection sees committed changes only,
    // so the tables must be complete in the file by now.
    RawDb raw("dbs/2024-abc.sql");
    // Sorted by name, as the last check compares the list with an ordered query. SQLite adds
    // sqlite_sequence itself once a table uses AUTOINCREMENT, which makes eight entries for seven
    // tables.
    const std::pair<const char*, const char*> tables[] = {
        {"booking_ftimes", "id,id_ftime,id_teacher,is_changed,factor,hour,weeks,infos"},
        {"booking_subjects", "id,id_subject,id_teacher,is_changed,factor,hour,weeks,infos"},
        {"classes", "id,id_class_year,name,infos"},
        {"ftimes", "id,name,factor,default_hour,infos"},
        {"general_subjects", "id,name,infos"},
        {"sqlite_sequence", "name,seq"},
        {"subjects",
         "id,name,short,default_factor,default_hour,id_subject_name,id_class_years,"
         "subject_type,infos"},
        {"teacher", "id,name,surname,short,active,work_time,comments,saldo,email,infos"},
    };
    std::vector<std::string> expectedTables;
    for (const auto& [table, columns] : tables) {
        expectedTables.push_back(table);
        // Joins the column names in table order, so a column that has moved fails as well as a
        // missing one.
        EXPECT_EQ(raw.value(std::string("SELECT group_concat(name) FROM pragma_table_info('") +
                            table + "')"),
                  columns);
    }
    EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master ORDER BY name"), expectedTables);
}

// Opening an existing file logs the same table messages as creating it, so they do not prove that
// a table is new. The row written before must still be there.
TEST_F(SchoolYearDbTest, OpeningAgainChangesNothingAndLogsTheTablesAgain)
{
    ASSERT_TRUE(db->new_general_subject(QStringLiteral("Mathe")));
    // Closes the first connection before the second opens, and the take after it drops the message
    // of the insert.
    db.reset();
    sink.take();
    db.emplace(QStringLiteral("sy"), &sink);
    auto expected = std::vector{debug(frame, "Datenbank dbs/sy.sql verbunden")};
    for (const auto& m : tableMessages(QStringLiteral("dbs/sy.sql")))
        expected.push_back(m);
    EXPECT_EQ(sink.take(), expected);
    EXPECT_EQ(value("SELECT group_concat(name) FROM general_subjects"), "Mathe");
}

// SQLite creates a missing file but not a missing directory. The constructor does not throw: it
// logs the failed connection with its cause, then one error for the tables instead of one for each
// of them.
TEST_F(ScratchDirTest, SchoolYearInMissingDirectoryFailsAtTheFirstTable)
{
    ASSERT_TRUE(QDir(QStringLiteral("dbs")).removeRecursively());
    schoolYearDB db(QStringLiteral("x"), &sink);
    EXPECT_EQ(sink.take(),
              (std::vector{error(frame, "Fehler beim Verbinden mit der Datenbank dbs/x.sql"),
                           errorCause(frame, "unable to open database file (14)"),
                           error(frame, "Fehler in Datenbank dbs/x.sql - Verbindung abgebrochen"),
                           error(frame, "Fehler bei der Erstellung der Tables in dbs/x.sql")}));
}

// Deleting the newest row is what tells two ways of counting apart: a plain INTEGER PRIMARY KEY
// would hand out 2 again, while AUTOINCREMENT goes on with 3.
TEST_F(SchoolYearDbTest, IdsStartAtOneAndAreNeverReused)
{
    // Each of these courses is inserted three times unchanged. Equal bookings are allowed, and the
    // 0 passed as id has no influence on the one assigned.
    const object_course ftimeBooking(0, 1, {}, 1.0, 2.0, 3, false, 1);
    const object_course subjectBooking(0, 1, {}, 1.0, 2.0, 3, false, std::nullopt, 1);
    struct Case {
        const char* table;
        std::function<std::optional<RecordId>()> insert;
    };
    const Case cases[] = {
        {"teacher", [&] { return db->new_teacher(teacher("T")); }},
        {"ftimes", [&] { return db->new_ftime(object_ftime(std::nullopt, "F", 1.0, 2.0)); }},
        {"general_subjects", [&] { return db->new_general_subject(QStringLiteral("G")); }},
        {"subjects",
         [&] {
             return db->new_subject(object_subject(std::nullopt, "S", "s", 1.0, 2.0, {}, -1, 10));
         }},
        {"classes", [&] { return db->new_class(QStringLiteral("a"), 5); }},
        {"booking_ftimes", [&] { return db->new_course(ftimeBooking); }},
        {"booking_subjects", [&] { return db->new_course(subjectBooking); }},
    };
    // Each round starts at 1 although earlier rounds filled other tables, so the counters are kept
    // per table.
    for (const auto& c : cases) {
        EXPECT_EQ(c.insert(), 1) << c.table;
        EXPECT_EQ(c.insert(), 2) << c.table;
        ASSERT_TRUE(db->execute_sql(QStringLiteral("DELETE FROM %1 WHERE id = 2").arg(c.table)));
        EXPECT_EQ(c.insert(), 3) << c.table;
    }
}

}  // namespace
