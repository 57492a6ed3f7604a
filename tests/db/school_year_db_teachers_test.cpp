/*
 * Covers how teachers are stored, read, updated and deleted, and how the weeks of all teachers are
 * changed in one go. The work time of a teacher is a list of entries kept as JSON text in one
 * cell, and several tests put a broken or unusual cell there by SQL. A reading returns an optional
 * list and also leaves what it read in all_teachers(), which holds the partial result after a
 * failure. Changing all weeks is a reading followed by an update of each teacher, so the rules for
 * both apply to it.
 */
#include "school_year_db_fixture.h"

#include <quendix/help_objects/checks.h>

#include <utility>

using namespace quendix;
using namespace quendix::dbtest;

namespace {

const QString teachers = QStringLiteral("Lehrkräfte");

class TeachersTest : public SchoolYearDbTest {};

TEST_F(TeachersTest, StoresTeacherInItsColumnsAndReadsItBack)
{
    // The umlaut in the surname has to survive the way into the message, into the file and back.
    const auto stored = teacher("Müller");
    EXPECT_EQ(db->new_teacher(stored), 1);
    EXPECT_EQ(sink.take(),
              std::vector{info(teachers, "Neue Lehrkraft Müller in Datenbank eingetragen")});
    // typeof shows that the active flag is kept as an integer and the saldo as a real. The JSON is
    // compared character by character, including the order of its keys and its spacing. infos
    // stays NULL after the insert.
    EXPECT_EQ(
        rows("SELECT id, name, surname, short, typeof(active), active, work_time, comments, "
             "typeof(saldo), saldo, email, infos FROM teacher"),
        std::vector<std::string>{
            "1|Anna|Müller|AB|integer|1|[{\"percent\": 1.0, \"hour\": 46.57, \"weeks\": [30, 31, "
            "32]}]|Notiz|real|1.5|a@schule.de|NULL"});

    const auto read = db->get_all_teacher();
    EXPECT_EQ(sink.take(),
              std::vector{info(teachers, "Es wurden 1 Einträge aus der Datenbank gelesen")});
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1u);
    const auto& t = read->front();
    EXPECT_EQ(t.id, 1);
    EXPECT_EQ(t.short_, stored.short_);
    EXPECT_EQ(t.name, stored.name);
    EXPECT_EQ(t.surname, stored.surname);
    // Compares whole entries, so percent, hour and the weeks all have to come back from the JSON
    // text with equal values.
    EXPECT_EQ(t.weeks, stored.weeks);
    EXPECT_TRUE(t.is_active);
    EXPECT_EQ(t.comments, stored.comments);
    EXPECT_EQ(t.saldo, 1.5);
    EXPECT_EQ(t.email, stored.email);
    EXPECT_TRUE(check_user_input_by_object(t));  // a read teacher can be written back as it is
    EXPECT_TRUE(db->update_teacher(t));
}

// A teacher whose id matches no row is accepted, but one without an id or with a malformed week
// entry is turned down before anything is written.
TEST_F(TeachersTest, UpdateWritesEveryFieldOrRefusesSilently)
{
    ASSERT_EQ(db->new_teacher(teacher("Alt")), 1);
    // Each value differs from that of the stored teacher, so a column left out of the update would
    // show in the row below. The 1 after the active flag is the id that selects the row.
    auto changed = object_teacher(QStringLiteral("NE"), QStringLiteral("Nils"),
                                  QStringLiteral("Neu"), {weekEntry(0.5, 23.29, {5})}, false, 1,
                                  QStringLiteral("x"), -2.0, QStringLiteral("n@x.de"));
    sink.take();

    EXPECT_TRUE(db->update_teacher(changed));
    EXPECT_EQ(
        rows("SELECT name, surname, short, active, work_time, comments, saldo, email FROM teacher"),
        std::vector<std::string>{
            "Nils|Neu|NE|0|[{\"percent\": 0.5, \"hour\": 23.29, \"weeks\": [5]}]|x|-2.0|n@x.de"});

    auto unknown = changed;
    unknown.id = 99;
    EXPECT_TRUE(db->update_teacher(unknown));  // no row matches: nothing changes, still success
    EXPECT_EQ(sink.take(),
              (std::vector{info(teachers, "Lehrkraft Neu in Datenbank aktualisiert"),
                           info(teachers, "Lehrkraft Neu in Datenbank aktualisiert")}));

    auto unstored = changed;
    unstored.id.reset();
    // The list now holds a valid entry followed by the bare number 5, so a check that looked at
    // the first entry alone would let it pass.
    auto notAMapping = changed;
    notAMapping.weeks.push_back(WeekEntry(5));
    EXPECT_FALSE(db->update_teacher(unstored));
    EXPECT_FALSE(db->update_teacher(notAMapping));
    // A refused update leaves no message, so the return value is the one sign of it.
    EXPECT_TRUE(sink.take().empty());
}

// Unlike the delete of a subject or function time, deleting a teacher leaves the bookings in
// place: both rows are still there afterwards.
TEST_F(TeachersTest, DeleteRemovesTheTeacherOnlyAndIdsAreNotGivenAgain)
{
    ASSERT_EQ(db->new_teacher(teacher("A")), 1);
    ASSERT_TRUE(db->new_course(object_course(0, 1, {}, 1.0, 2.0, 3, false, 7)));
    ASSERT_TRUE(db->new_course(object_course(0, 1, {}, 1.0, 2.0, 3, false, std::nullopt, 8)));
    sink.take();

    EXPECT_TRUE(db->delete_teacher(1));
    // Deleting the same id again succeeds and logs the same message, although no row is left.
    EXPECT_TRUE(db->delete_teacher(1));
    EXPECT_EQ(sink.take(),
              (std::vector{info(teachers, "Lehrkraft mit ID 1 aus der Datenbank gelöscht"),
                           info(teachers, "Lehrkraft mit ID 1 aus der Datenbank gelöscht")}));
    EXPECT_EQ(value("SELECT count(*) FROM teacher"), "0");
    EXPECT_EQ(value("SELECT (SELECT count(*) FROM booking_ftimes) + (SELECT count(*) FROM "
                    "booking_subjects)"),
              "2");
    // The table is empty at this point, yet the next id is 2. Were 1 given again, the bookings
    // left behind would belong to the new teacher.
    EXPECT_EQ(db->new_teacher(teacher("B")), 2);
}

// The broken cell sits in the middle of three teachers. A is read, B ends the reading, and C is
// not reached although its row is intact.
TEST_F(TeachersTest, BrokenWorkTimeEndsTheReadingWithThePartialList)
{
    // Each cell with the cause that the reading's failure names.
    const std::pair<const char*, const char*> brokenCells[] = {
        {"NULL", "NULL in JSON column 5"},
        {"'[{\"percent\": 1.0'", "broken JSON in column 5"},
        {"'{\"percent\": 1.0}'", "JSON cell is no list"},
    };
    for (const auto& [cell, cause] : brokenCells) {
        // Clearing the table puts B back in the middle in each round. The ids go on counting, but
        // no check here depends on them.
        ASSERT_TRUE(db->execute_sql(QStringLiteral("DELETE FROM teacher")));
        for (const char* surname : {"A", "B", "C"})
            ASSERT_TRUE(db->new_teacher(teacher(surname)));
        // The cell text goes into the statement as it is, so the JSON samples bring their own
        // quotes, while the bare NULL becomes a real NULL.
        ASSERT_TRUE(db->execute_sql(
            QStringLiteral("UPDATE teacher SET work_time = %1 WHERE surname = 'B'").arg(cell)));
        sink.take();

        EXPECT_FALSE(db->get_all_teacher()) << cell;
        // The returned optional is empty, but the list kept by db holds A. A size of 1 in later
        // rounds also shows that each reading starts the list anew and does not append to it.
        ASSERT_EQ(db->all_teachers().size(), 1u) << cell;
        EXPECT_EQ(db->all_teachers().front().surname, QStringLiteral("A"));
        EXPECT_EQ(
            sink.take(),
            (std::vector{error(teachers, "Fehler beim Auslesen der Einträge in der Datenbank"),
                         errorCause(teachers, cause)}))
            << cell;
    }
}

// A single entry gets the new weeks even if it has none so far. Among several, the one with the
// most weeks gets them, the first one on a tie, and none does if all are empty.
TEST_F(TeachersTest, ChangeAllTeachersWeeksReplacesTheSingleOrFirstLongestEntry)
{
    const std::vector<int> newWeeks{1, 2};
    // Gives 11, 12 and so on: a count of 3 gives 11, 12, 13, and 0 an empty list. No result equals
    // the new weeks 1 and 2, so a replaced entry cannot pass for an untouched one.
    auto weeks = [](int count) {
        std::vector<int> list;
        for (int w = 1; w <= count; ++w)
            list.push_back(10 + w);
        return list;
    };
    struct Case {
        const char* name;
        std::vector<int> entryLengths;
        int replaced;  // index of the entry that gets the new weeks, -1 for none
    };
    const Case cases[] = {
        {"10, 12, 12: first of the longest", {10, 12, 12}, 1},
        {"single empty entry", {0}, 0},
        {"single entry", {3}, 0},
        {"no entries", {}, -1},
        {"only empty entries", {0, 0}, -1},
        {"longest last", {1, 0, 2}, 2},
    };
    std::vector<WeekEntryList> expected;
    for (const auto& c : cases) {
        WeekEntryList entries;
        for (int length : c.entryLengths)
            entries.push_back(weekEntry(0.5, 23.29, weeks(length)));
        ASSERT_TRUE(db->new_teacher(teacher(c.name, entries)));
        // Changes the local copy after the teacher was stored. Percent and hour stay, so the check
        // also shows that just the weeks of the entry are replaced.
        if (c.replaced >= 0)
            entries[c.replaced]["weeks"] = newWeeks;
        expected.push_back(entries);
    }
    sink.take();

    db->change_all_teachers_weeks(newWeeks);

    const auto read = db->get_all_teacher();
    ASSERT_TRUE(read);
    // Teachers and cases are matched by position, which relies on the reading returning them in
    // the order of their insertion.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ((*read)[i].weeks, expected[i]) << cases[i].name;
    const auto messages = sink.take();
    // The six teachers give six updates, so those whose entries stay the same are written and
    // logged too.
    ASSERT_EQ(messages.size(), std::size(cases) + 2);  // reading, one update each, reading
    EXPECT_EQ(
        messages[1],
        info(teachers, "Lehrkraft 10, 12, 12: first of the longest in Datenbank aktualisiert"));
}

// The cell of A is a valid JSON list, so the reading gets past it. Its bare 5 is no mapping,
// though, and an update refuses such a list.
TEST_F(TeachersTest, ChangeAllTeachersWeeksSkipsWhatCannotBeWritten)
{
    ASSERT_TRUE(db->new_teacher(teacher("A")));
    ASSERT_TRUE(db->new_teacher(teacher("B")));
    ASSERT_TRUE(db->execute_sql(QStringLiteral(
        "UPDATE teacher SET work_time = '[5, {\"weeks\": [1]}]' WHERE surname = 'A'")));
    const std::string before = value("SELECT work_time FROM teacher WHERE surname = 'A'");

    db->change_all_teachers_weeks({40});

    EXPECT_EQ(value("SELECT work_time FROM teacher WHERE surname = 'A'"), before);
    // B comes after A, so its new weeks show that the refused teacher did not end the run.
    EXPECT_EQ(value("SELECT work_time FROM teacher WHERE surname = 'B'"),
              "[{\"percent\": 1.0, \"hour\": 46.57, \"weeks\": [40]}]");
}

}  // namespace
