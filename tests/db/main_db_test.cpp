/*
 * Drives mainDB on a file in a scratch directory and compares return values, the list in memory,
 * the log and the stored rows. The fixture opens the database and then empties the sink, so a test
 * sees only messages from its own calls. A successful insert, update or delete logs itself and
 * then reads the table again, which renews the list and logs its size. get_all_objects() hands out
 * that list and logs nothing, so it can be called between changes without disturbing the expected
 * messages.
 */
#include "db_test_support.h"

#include <quendix/db/main_db.h>

#include <utility>

using namespace quendix;
using namespace quendix::dbtest;

namespace {

const QString frame = QStringLiteral("Database");

// The name is derived from the year, so two records with the same id but different years also
// differ in name: 2023 gives "Schuljahr 2023". The last two arguments land in the columns halfyear
// and g8.
object_school_year schoolYear(const char* id, std::int64_t year,
                              std::vector<int> weeks = {30, 31, 32})
{
    return object_school_year(QString::fromUtf8(id), QStringLiteral("Schuljahr %1").arg(year), year,
                              std::move(weeks), 1, 0);
}

// Keeps the order of the list, so comparing the ids checks the sorting too.
std::vector<QString> idsOf(const std::vector<object_school_year>& years)
{
    std::vector<QString> ids;
    for (const auto& y : years)
        ids.push_back(y.id);
    return ids;
}

class MainDbTest : public ScratchDirTest {
protected:
    // The base must run first: it makes the scratch directory current and creates "dbs/", which
    // the relative path below needs.
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        db.emplace(QStringLiteral("dbs/main_db.sql"), &sink);
        sink.take();
    }
    void TearDown() override
    {
        // Closes the database while the scratch directory is still current and the sink still
        // exists to take the destructor's messages.
        db.reset();
        ScratchDirTest::TearDown();
    }

    // Optional because the database can be built only after SetUp() has prepared the directory.
    std::optional<mainDB> db;
};

TEST_F(MainDbTest, ListsSchoolYearsNewestFirstAndReportsEachChange)
{
    // The years are added as 2022, 2024, 2023 so that the expected order c, a, b matches neither
    // the order of insertion nor that of the ids.
    EXPECT_TRUE(db->insert_new_object(schoolYear("b", 2022)));
    const auto beforeMore = db->get_all_objects();
    EXPECT_TRUE(db->insert_new_object(schoolYear("c", 2024, {})));
    EXPECT_TRUE(db->insert_new_object(schoolYear("a", 2023)));

    EXPECT_EQ(idsOf(beforeMore), std::vector<QString>{"b"});  // an earlier list keeps its content
    const auto years = db->get_all_objects();
    EXPECT_EQ(idsOf(years), (std::vector<QString>{"c", "a", "b"}));
    EXPECT_EQ(years[1], schoolYear("a", 2023));
    EXPECT_TRUE(years[0].school_weeks.empty());

    EXPECT_EQ(sink.take(),
              (std::vector{info(frame, "Es wurden ein neues Schuljahre mit ID b angelegt"),
                           info(frame, "Es wurden 1 Schuljahre aus der Datenbank gelesen"),
                           info(frame, "Es wurden ein neues Schuljahre mit ID c angelegt"),
                           info(frame, "Es wurden 2 Schuljahre aus der Datenbank gelesen"),
                           info(frame, "Es wurden ein neues Schuljahre mit ID a angelegt"),
                           info(frame, "Es wurden 3 Schuljahre aus der Datenbank gelesen")}));

    RawDb raw("dbs/main_db.sql");
    // typeof() pins the storage as well as the value: the year is an integer in the column
    // `object`, the weeks are JSON text. An empty list is stored as "[]", not NULL, while infos
    // stays NULL.
    EXPECT_EQ(
        raw.rows("SELECT id, name, typeof(object), object, typeof(school_weeks), school_weeks, "
                 "halfyear, g8, infos FROM object ORDER BY id"),
        (std::vector<std::string>{"a|Schuljahr 2023|integer|2023|text|[30, 31, 32]|1|0|NULL",
                                  "b|Schuljahr 2022|integer|2022|text|[30, 31, 32]|1|0|NULL",
                                  "c|Schuljahr 2024|integer|2024|text|[]|1|0|NULL"}));
}

TEST_F(MainDbTest, UpdateAndDeleteSucceedAlsoWhenNoRowMatches)
{
    ASSERT_TRUE(db->insert_new_object(schoolYear("a", 2023)));
    // Differs from the stored record in every field but the id, so a field missed by the update
    // would show in the comparison.
    auto changed =
        object_school_year(QStringLiteral("a"), QStringLiteral("neu"), 2025, {1, 2}, 0, 1);
    sink.take();

    EXPECT_TRUE(db->update_object(changed));
    EXPECT_EQ(db->get_all_objects(), std::vector{changed});
    EXPECT_TRUE(db->update_object(schoolYear("nobody", 2020)));
    EXPECT_TRUE(db->delete_object(QStringLiteral("nobody")));
    EXPECT_TRUE(db->delete_object(QStringLiteral("a")));
    EXPECT_TRUE(db->get_all_objects().empty());

    // The messages name the id asked for even when no row has it. The count after each change
    // tells the difference: it stays at 1 for "nobody" and drops to 0 once "a" is deleted.
    EXPECT_EQ(sink.take(),
              (std::vector{info(frame, "Es wurden das Schuljahre mit ID a aktualisiert"),
                           info(frame, "Es wurden 1 Schuljahre aus der Datenbank gelesen"),
                           info(frame, "Es wurden das Schuljahre mit ID nobody aktualisiert"),
                           info(frame, "Es wurden 1 Schuljahre aus der Datenbank gelesen"),
                           info(frame, "Es wurden das Schuljahre mit ID nobody gelöscht"),
                           info(frame, "Es wurden 1 Schuljahre aus der Datenbank gelesen"),
                           info(frame, "Es wurden das Schuljahre mit ID a gelöscht"),
                           info(frame, "Es wurden 0 Schuljahre aus der Datenbank gelesen")}));
}

TEST_F(MainDbTest, DuplicateIdFailsAndKeepsTheList)
{
    ASSERT_TRUE(db->insert_new_object(schoolYear("a", 2023)));
    sink.take();
    EXPECT_FALSE(db->insert_new_object(schoolYear("a", 2030)));
    // No "gelesen" message follows: a failed insert does not read the table again, and the list
    // keeps the 2023 record rather than the one for 2030.
    EXPECT_EQ(sink.take(),
              (std::vector{error(frame, "Fehler beim Erstellen des Schuljahres mit ID a"),
                           errorCause(frame, "UNIQUE constraint failed: object.id (1555)")}));
    EXPECT_EQ(db->get_all_objects(), std::vector{schoolYear("a", 2023)});
}

TEST_F(MainDbTest, BrokenWeekListEndsTheReadingAtThatRow)
{
    // Each cell with the cause that the reading's failure names.
    const std::pair<const char*, const char*> brokenCells[] = {
        {"NULL", "NULL in JSON column 3"},
        {"'[30, 31'", "broken JSON in column 3"},
        {"'{\"a\": 1}'", "JSON cell is no list"},
        {"'[1.5]'", "JSON list holds no whole number"},
        {"'[18446744073709551615]'", "JSON number out of range"},  // must not wrap to -1
    };
    for (const auto& [cell, cause] : brokenCells) {
        // Clears the rows of the previous round, whose ids would otherwise collide with the
        // inserts below.
        ASSERT_TRUE(db->execute_sql(QStringLiteral("DELETE FROM object")));
        for (const auto& year :
             {schoolYear("new", 2025), schoolYear("mid", 2024), schoolYear("old", 2023)})
            ASSERT_TRUE(db->insert_new_object(year));
        // The cells carry their own SQL quotes, so NULL goes in as a real NULL and the others as
        // text.
        ASSERT_TRUE(db->execute_sql(
            QStringLiteral("UPDATE object SET school_weeks = %1 WHERE id = 'mid'").arg(cell)));
        sink.take();

        EXPECT_TRUE(db->delete_object(QStringLiteral("none")));  // any change reads again
        // Reading runs from the newest year down: 2025 is kept, 2024 breaks off the reading, and
        // 2023 is not reached although its row is intact.
        EXPECT_EQ(idsOf(db->get_all_objects()), std::vector<QString>{"new"}) << cell;
        // The delete reports success first and returns true; the failed reading after it shows
        // only in the log and in the shortened list.
        EXPECT_EQ(
            sink.take(),
            (std::vector{info(frame, "Es wurden das Schuljahre mit ID none gelöscht"),
                         error(frame, "Fehler beim Auslesen der Schuljahre in dbs/main_db.sql"),
                         errorCause(frame, cause)}))
            << cell;
    }
}

}  // namespace
