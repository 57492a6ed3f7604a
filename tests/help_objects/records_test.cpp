/*
 * Checks the plain data side of the records: the JSON templates for week entries, the fixed
 * subject types, which constructor argument lands in which field, the placeholder records, school
 * year equality and the number of weeks of a teacher. The records are built in memory, and the one
 * database pointer used is never followed. Week entries are compared through their dumped text
 * where key order and number kind matter, and are fed into object_teacher where the sum of weeks
 * is checked.
 */
#include <quendix/help_objects/records.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quendix {
namespace {

// dump() shows key order and tells 1.0 (floating) from 0 (whole), as the JSON column does.
TEST(WeekTemplates, HoldTheirKeysInOrderWithFloatingAndWholeNumbers)
{
    EXPECT_EQ(teacher_week().dump(), R"({"percent":1.0,"hour":46.57,"weeks":[]})");
    EXPECT_EQ(saldo_week().dump(),
              R"({"percent":1.0,"hour":46.57,"week":0,"courses":[],"ftimes":[]})");
}

TEST(WeekTemplates, StayUntouchedWhenACopyIsChanged)
{
    // Works on copies of the templates. The later calls must still give the default texts, which
    // would fail if a change to one entry reached what the next caller gets.
    WeekEntry entry = teacher_week();
    entry["weeks"].push_back(5);
    entry["hour"] = 20.0;
    WeekEntry saldo = saldo_week();
    saldo["courses"].push_back("x");
    saldo["week"] = 7;

    EXPECT_EQ(entry.dump(), R"({"percent":1.0,"hour":20.0,"weeks":[5]})");
    EXPECT_EQ(teacher_week().dump(), R"({"percent":1.0,"hour":46.57,"weeks":[]})");
    EXPECT_EQ(saldo_week().dump(),
              R"({"percent":1.0,"hour":46.57,"week":0,"courses":[],"ftimes":[]})");
}

TEST(SubjectTypes, AreTheTwoTypesInOrder)
{
    const auto& types = subject_types();
    // An ASSERT, so that a wrong size ends the test before types[0] and types[1] are read.
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0].id, 10);
    EXPECT_EQ(types[0].name, "Alle Klassen des Jahrgangs");
    EXPECT_EQ(types[1].id, 20);
    EXPECT_EQ(types[1].name, "Gruppen im Jahrgang");
}

// Constructors whose argument order differs from the field order, or rename an argument.
TEST(RecordConstructors, PutEveryArgumentIntoItsFieldWithCleanFlags)
{
    // The name comes before the year here. The two change flags and the database pointer are no
    // arguments and must start as false and null.
    const object_school_year year("sy1", "2023/24", 2023, {5, 6}, 1, 1);
    EXPECT_EQ(year.id, "sy1");
    EXPECT_EQ(year.name, "2023/24");
    // A SchoolYearValue can hold a whole number or a text. The int 2023 has to arrive as the
    // 64-bit whole number; the placeholder year further down holds the text "2022" instead.
    EXPECT_EQ(year.year, SchoolYearValue(std::int64_t{2023}));
    EXPECT_EQ(year.school_weeks, (std::vector<int>{5, 6}));
    EXPECT_EQ(year.halfyear, 1);
    EXPECT_EQ(year.g8, 1);
    EXPECT_EQ(year.db, nullptr);
    EXPECT_FALSE(year.is_changed);
    EXPECT_FALSE(year.school_weeks_changed);

    const object_teacher teacher("ABC", "Anna", "Berg", {teacher_week()});
    EXPECT_EQ(teacher.id, std::nullopt);
    EXPECT_EQ(teacher.short_, "ABC");
    EXPECT_EQ(teacher.name, "Anna");
    EXPECT_EQ(teacher.surname, "Berg");
    EXPECT_TRUE(teacher.is_active);
    EXPECT_FALSE(teacher.is_changed);
    EXPECT_EQ(teacher.comments, "");
    EXPECT_EQ(teacher.saldo, 0.0);
    EXPECT_EQ(teacher.email, "");

    // The factor comes before the default hour, and both are floating, so a swap would compile
    // unnoticed. Different values (1.5 and 4.0) make it show.
    const object_subject subjectRecord(3, "Mathe", "M", 1.5, 4.0, {5, 6}, 7, 20);
    EXPECT_EQ(subjectRecord.default_hour, 4.0);
    EXPECT_EQ(subjectRecord.factor, 1.5);
    EXPECT_EQ(subjectRecord.general_subject, 7);
    EXPECT_EQ(subjectRecord.type, 20);

    // Ids, weeks and hours get different numbers so that a mix-up between neighbours is seen: 11
    // is the course, 4 the teacher, 10 the weeks and 9 the id_ftime.
    const object_course course(11, 4, "AG", 0.5, 2.0, 10, true, 9);
    EXPECT_EQ(course.id, 11);
    EXPECT_EQ(course.id_teacher, 4);
    EXPECT_EQ(course.hour, 2.0);
    EXPECT_EQ(course.weeks, 10);
    EXPECT_TRUE(course.changed);
    EXPECT_EQ(course.id_ftime, 9);
    // This constructor takes a name and no subject, so the subject id stays empty while the name
    // is set.
    EXPECT_EQ(course.id_subject, std::nullopt);
    EXPECT_EQ(course.name, std::optional<QString>(QStringLiteral("AG")));
    // The whole number 0 until the data store sets them: a new booking's row shows " /0".
    EXPECT_EQ(course.default_factor, std::optional<WholeOrFloat>(std::int64_t{0}));
    EXPECT_EQ(course.default_hour, std::optional<WholeOrFloat>(std::int64_t{0}));
    EXPECT_FALSE(course.is_new || course.is_deleted || course.is_changed);
}

// A distinct, never dereferenced database pointer: only its identity matters here.
std::shared_ptr<schoolYearDB> placeholderDatabase()
{
    // A static keeps one address for the whole run, so each call gives the same non-null pointer.
    // The deleter does nothing because this storage was not created with new.
    static char storage;
    return {reinterpret_cast<schoolYearDB*>(&storage), [](schoolYearDB*) {}};
}

TEST(VoidRecords, ShowTheirIdsAsTwoDashes)
{
    // School year and teacher carry the dashes as their own text; the other records need
    // record_id_text() to turn their id into dashes.
    EXPECT_EQ(void_object_school_year().id, "--");
    EXPECT_EQ(void_object_school_year().year, SchoolYearValue(QStringLiteral("2022")));
    EXPECT_EQ(void_object_teacher().short_, "--");
    EXPECT_EQ(record_id_text(void_general_subject().id), "--");
    EXPECT_EQ(record_id_text(void_subject().id), "--");
    EXPECT_EQ(record_id_text(void_ftime().id), "--");
    // 0 and -1 are shown as ordinary numbers, so neither can stand for a placeholder id.
    EXPECT_EQ(record_id_text(RecordId{0}), "0");
    EXPECT_EQ(record_id_text(RecordId{-1}), "-1");
}

TEST(SchoolYearEquality, ComparesTheStoredFieldsOnly)
{
    // Each case changes one field of a copy. The rows with true are the bookkeeping fields, the
    // change flags and the database pointer, which must not make two years differ.
    struct Case {
        const char* change;
        std::function<void(object_school_year&)> apply;
        bool equal;
    };
    const Case cases[] = {
        {"is_changed", [](auto& y) { y.is_changed = true; }, true},
        {"school_weeks_changed", [](auto& y) { y.school_weeks_changed = true; }, true},
        {"db", [](auto& y) { y.db = placeholderDatabase(); }, true},
        {"id", [](auto& y) { y.id = "sy2"; }, false},
        {"year", [](auto& y) { y.year = 2024; }, false},
        {"name", [](auto& y) { y.name = "2024/25"; }, false},
        {"school_weeks order",
         [](auto& y) {
             y.school_weeks = {6, 5, 7};
         },
         false},
        {"school_weeks length",
         [](auto& y) {
             y.school_weeks = {5, 6};
         },
         false},
        {"halfyear", [](auto& y) { y.halfyear = 0; }, false},
        {"g8", [](auto& y) { y.g8 = 0; }, false},
    };
    // Three weeks, so that {6, 5, 7} differs in order alone and {5, 6} is a mere prefix, which a
    // comparison running only over the shorter list would miss.
    const object_school_year original("sy1", "2023/24", 2023, {5, 6, 7}, 1, 1);
    for (const Case& c : cases) {
        object_school_year changed = original;
        c.apply(changed);
        // Compared in both directions, since equality has to be symmetric.
        EXPECT_EQ(changed == original, c.equal) << c.change;
        EXPECT_EQ(original == changed, c.equal) << c.change;
    }
}

WeekEntry entryWithWeeks(std::vector<int> weeks)
{
    // Keeps percent and hour from the template and replaces only the week list; the vector becomes
    // a JSON array.
    WeekEntry entry = teacher_week();
    entry["weeks"] = std::move(weeks);
    return entry;
}

TEST(TeacherWeeksLength, AddsUpTheWeekListsOfAllEntries)
{
    // The first row gives 3 + 2 = 5. In the last row an empty object, a "weeks" that is the number
    // 3 and an entry that is a bare string each add 0 without failing, so only the list {8}
    // counts.
    const struct {
        const char* description;
        WeekEntryList entries;
        int length;
    } cases[] = {
        {"two entries", {entryWithWeeks({5, 6, 7}), entryWithWeeks({30, 31})}, 5},
        {"no entries", {}, 0},
        {"a week in two entries counts twice", {entryWithWeeks({5}), entryWithWeeks({5})}, 2},
        {"entries without a week list count 0",
         {WeekEntry::object(), WeekEntry{{"weeks", 3}}, WeekEntry("x"), entryWithWeeks({8})},
         1},
    };
    for (const auto& c : cases) {
        const object_teacher teacher("ABC", "", "", c.entries);
        EXPECT_EQ(teacher.get_weeks_length(), c.length) << c.description;
    }
}

}  // namespace
}  // namespace quendix
