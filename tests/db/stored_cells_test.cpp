// What each writer refuses and what each reading makes of the cells that SQL from outside
// (or an older program) can leave in the files: NULL, floating week numbers, text years.

#include "school_year_db_fixture.h"

#include <quendix/db/main_db.h>

#include <QFile>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>

using namespace quendix;
using namespace quendix::dbtest;

namespace {

// Senders of the expected messages. They are compared as part of each message, so they must match
// what the database classes pass to the sink.
const QString teachers = QStringLiteral("Lehrkräfte");
const QString subjects = QStringLiteral("Unterricht");
const QString ftimes = QStringLiteral("F-Zeiten");
const QString bookings = QStringLiteral("Zeiten");

constexpr double notFinite[] = {std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};

// The quotes keep an empty text, shown as '', apart from a missing one, shown as none. Several
// expected strings below depend on that difference.
std::string shown(const std::optional<QString>& text)
{
    return text ? "'" + text->toStdString() + "'" : "none";
}

std::string shown(std::optional<double> number)
{
    return number ? QString::number(*number).toStdString() : "none";
}

// The number may be held as a whole or as a floating value. QString::number drops a trailing
// fraction of zero, so 4.0 reads "4" in either form and the expected strings don't tell which one
// it was.
std::string shownDefault(const std::optional<WholeOrFloat>& number)
{
    if (!number)
        return "none";
    return std::visit([](auto value) { return QString::number(value).toStdString(); }, *number);
}

// The last argument makes this a booking of the F-time with id 1. The subject id after it is left
// to its default, so new_course writes to booking_ftimes.
object_course ftimeBooking(double hour)
{
    return object_course(1, 1, "", 1.0, hour, 10, false, 1);
}

// The empty F-time id comes before the subject id 1, which makes this a booking of a subject.
// Apart from that it equals ftimeBooking, so the two tables get the same factor, hour and weeks.
object_course subjectBooking(double hour)
{
    return object_course(1, 1, "", 1.0, hour, 10, false, std::nullopt, 1);
}

// One row in every table, each with the id 1.
class StoredCellsTest : public SchoolYearDbTest {
protected:
    void SetUp() override
    {
        SchoolYearDbTest::SetUp();
        freshFile();
    }

    // Starts from an empty file and fills it. The ids compared with 1 are a precondition for the
    // rest: the records, the bookings and the readings by id all refer to row 1. An insert that
    // fails returns no value and so stops the filling here.
    void freshFile()
    {
        // The database must be closed before its file is removed; Windows would refuse to delete
        // an open file, and elsewhere the old connection would keep working on the deleted one.
        db.reset();
        ASSERT_TRUE(!QFile::exists("dbs/sy.sql") || QFile::remove("dbs/sy.sql"));
        db.emplace(QStringLiteral("sy"), &sink);
        ASSERT_EQ(db->new_teacher(teacher("A")), 1);
        ASSERT_EQ(db->new_ftime(object_ftime(std::nullopt, "Aufsicht", 0.75, 1.5)), 1);
        ASSERT_EQ(
            db->new_subject(object_subject(std::nullopt, "Mathe", "M", 1.25, 4.0, {5, 6}, 1, 10)),
            1);
        ASSERT_EQ(db->new_general_subject("Deutsch"), 1);
        ASSERT_EQ(db->new_class("a", 5), 1);
        ASSERT_EQ(db->new_course(ftimeBooking(2.0)), 1);
        ASSERT_EQ(db->new_course(subjectBooking(2.0)), 1);
        // Drops the messages of opening and filling, so that a test sees just those of its own
        // calls.
        sink.take();
    }

    // A snapshot of all seven tables that the fixture fills. Two of them compared show a change in
    // any of these, also in a table the writer under test has no business with. The table name in
    // front tells in a failure where a row belongs.
    std::vector<std::string> everyRow()
    {
        std::vector<std::string> all;
        for (const char* table : {"teacher", "ftimes", "subjects", "general_subjects", "classes",
                                  "booking_ftimes", "booking_subjects"}) {
            for (auto& row : rows(std::string("SELECT * FROM ") + table))
                all.push_back(table + (": " + row));
        }
        return all;
    }
};

// The id is that of the stored teacher, so the same record serves new_teacher and update_teacher.
// The update therefore has a row it could change, and its refusal can't be mistaken for a missing
// row.
object_teacher teacherWithSaldo(double saldo)
{
    object_teacher t = teacher("A");
    t.saldo = saldo;
    t.id = 1;
    return t;
}

object_subject mathe(double factor, double hour)
{
    return object_subject(1, "Mathe", "M", factor, hour, {5}, 1, 10);
}

object_ftime aufsicht(double factor, double hour)
{
    return object_ftime(1, "Aufsicht", factor, hour);
}

// A writer handed a number that is not finite, with the messages of its refusal.
struct NonFiniteWriter {
    const char* name;
    // Returns whether the writer reported success. The new_ functions return an optional id and
    // the update_ functions a bool, so the entries bring both to a bool.
    std::function<bool(schoolYearDB&, double)> write;
    LoggedMessage failure;
    // Expected right after the failure: first what could not be done, then why.
    LoggedMessage cause;
};

void PrintTo(const NonFiniteWriter& writer, std::ostream* out)
{
    *out << writer.name;
}

// The cause carries the same sender as the failure it explains.
LoggedMessage notFiniteCause(const QString& sender)
{
    return errorCause(sender, "number that is not finite");
}

// One entry for each number a writer takes, as far as it is tried here: saldo, factor or hours.
// The sender is not always the one the record suggests: a new booking of an F-time reports under
// the teachers' name, while the other three booking writers report under that of the bookings.
const NonFiniteWriter nonFiniteWriters[] = {
    {"NewTeacherSaldo",
     [](auto& d, double x) { return d.new_teacher(teacherWithSaldo(x)).has_value(); },
     error(teachers, "Konnte Lehrkraft A nicht in die Datenbank eintragen"),
     notFiniteCause(teachers)},
    {"NewTeacherHoursOfAWeekEntry",
     [](auto& d, double x) {
         // The hours of a week entry are stored inside the JSON text of work_time, not in a column
         // of their own. They are therefore refused while that text is built, which is why the
         // cause differs from that of the other entries.
         return d.new_teacher(teacher("A", {weekEntry(1.0, x, {5})})).has_value();
     },
     error(teachers, "Konnte Lehrkraft A nicht in die Datenbank eintragen"),
     errorCause(teachers, "value has no JSON form")},
    {"UpdateTeacherSaldo", [](auto& d, double x) { return d.update_teacher(teacherWithSaldo(x)); },
     error(teachers, "Lehrkraft A konnte nicht in der Datenbank aktualisiert werden"),
     notFiniteCause(teachers)},
    {"NewSubjectFactor", [](auto& d, double x) { return d.new_subject(mathe(x, 1.0)).has_value(); },
     error(subjects, "Konnte Unterricht Mathe nicht in die Datenbank eintragen"),
     notFiniteCause(subjects)},
    {"NewSubjectHours", [](auto& d, double x) { return d.new_subject(mathe(1.0, x)).has_value(); },
     error(subjects, "Konnte Unterricht Mathe nicht in die Datenbank eintragen"),
     notFiniteCause(subjects)},
    {"UpdateSubjectFactor", [](auto& d, double x) { return d.update_subject(mathe(x, 1.0)); },
     error(subjects, "Konnte Unterricht Mathe nicht in der Datenbank aktualisiert werden"),
     notFiniteCause(subjects)},
    {"NewFtimeFactor", [](auto& d, double x) { return d.new_ftime(aufsicht(x, 1.0)).has_value(); },
     error(ftimes, "Konnte F-Zeit Aufsicht nicht in die Datenbank eintragen"),
     notFiniteCause(ftimes)},
    {"NewFtimeHours", [](auto& d, double x) { return d.new_ftime(aufsicht(1.0, x)).has_value(); },
     error(ftimes, "Konnte F-Zeit Aufsicht nicht in die Datenbank eintragen"),
     notFiniteCause(ftimes)},
    {"UpdateFtimeHours", [](auto& d, double x) { return d.update_ftime(aufsicht(1.0, x)); },
     error(ftimes, "Konnte F-Zeit Aufsicht nicht in der Datenbank aktualisiert werden"),
     notFiniteCause(ftimes)},
    {"NewCourseFunctionTime",
     [](auto& d, double x) { return d.new_course(ftimeBooking(x)).has_value(); },
     error(teachers, "Konnte F-Zeit mit ID 1 nicht für Lehrkraft in die Datenbank eintragen"),
     notFiniteCause(teachers)},
    {"NewCourseSubject",
     [](auto& d, double x) { return d.new_course(subjectBooking(x)).has_value(); },
     error(bookings, "Konnte Unterricht mit ID 1 nicht für Lehrkraft in die Datenbank eintragen"),
     notFiniteCause(bookings)},
    {"UpdateCourseFtime", [](auto& d, double x) { return d.update_course_ftime(ftimeBooking(x)); },
     error(bookings, "F-Zeit für Lehrkraft 1 konnte nicht in der Datenbank aktualisiert werden"),
     notFiniteCause(bookings)},
    {"UpdateCourseSubject",
     [](auto& d, double x) { return d.update_course_subject(subjectBooking(x)); },
     error(bookings,
           "Unterricht für Lehrkraft 1 konnte nicht in der Datenbank aktualisiert werden"),
     notFiniteCause(bookings)},
};

// Pairs each of the 13 writers with each of the three numbers, which makes 39 tests, each on a
// freshly filled file.
class NonFiniteNumber : public StoredCellsTest,
                        public ::testing::WithParamInterface<std::tuple<NonFiniteWriter, double>> {
};

TEST_P(NonFiniteNumber, IsRefusedByTheWriterAndNeverStored)
{
    const auto& [writer, bad] = GetParam();
    // Taken before the call, because the writers work on tables that already hold a row: the
    // comparison catches an added row as well as a changed one.
    const auto before = everyRow();

    EXPECT_FALSE(writer.write(*db, bad));

    EXPECT_EQ(sink.take(), (std::vector{writer.failure, writer.cause}));
    EXPECT_EQ(everyRow(), before);
    // And so every table stays readable.
    EXPECT_TRUE(db->get_all_teacher());
    // These readings return plain lists, so a failed one would show only as an empty list. The
    // size of one tells that the row was read.
    EXPECT_EQ(db->get_all_ftimes().size(), 1u);
    EXPECT_EQ(db->get_all_subjects().size(), 1u);
}

std::string nonFiniteName(double value)
{
    // NaN has to be sorted out first: it is not greater than 0, so the line below would call it
    // MinusInfinity.
    if (std::isnan(value))
        return "NaN";
    return value > 0 ? "Infinity" : "MinusInfinity";
}

INSTANTIATE_TEST_SUITE_P(Writers, NonFiniteNumber,
                         ::testing::Combine(::testing::ValuesIn(nonFiniteWriters),
                                            ::testing::ValuesIn(notFinite)),
                         [](const ::testing::TestParamInfo<NonFiniteNumber::ParamType>& info) {
                             // Joins both parameters to a name such as NewTeacherSaldoWithNaN.
                             // GoogleTest needs the names to be unique and allows no signs such as
                             // "-", hence the spelled-out values.
                             return std::string(std::get<0>(info.param).name) + "With" +
                                    nonFiniteName(std::get<1>(info.param));
                         });

template <class Field>
std::string firstTeacher(schoolYearDB& d, Field field)
{
    const auto all = d.get_all_teacher();
    // An empty optional means that the reading failed as a whole. front() needs at least one
    // teacher, which the fixture provides.
    return all ? field(all->front()) : "reading failed";
}

std::string subjectText(const object_subject& s)
{
    std::string weeks;
    // Each year is followed by a blank, also the last one, so the years 5 and 20 give "[5 20 ]" in
    // the expected strings.
    for (int year : s.class_years)
        weeks += std::to_string(year) + " ";
    return shown(s.factor) + " " + shown(s.default_hour) + " " + std::to_string(s.general_subject) +
           " " + std::to_string(s.type) + " [" + weeks + "]";
}

// Reads the subject through the list and by its id and shows both, so that the two ways can't
// treat an odd cell differently without failing the test.
std::string bothSubjectReadings(schoolYearDB& d)
{
    const auto all = d.get_all_subjects();
    const auto one = d.get_subject_by_id(1);
    if (all.empty() || !one)
        return "reading failed";
    return subjectText(all.front()) + " / " + subjectText(*one);
}

std::string bothFtimeReadings(schoolYearDB& d)
{
    const auto all = d.get_all_ftimes();
    const auto one = d.get_ftime_by_id(1);
    if (all.empty() || !one)
        return "reading failed";
    return shown(all.front().factor) + " " + shown(all.front().default_hour) + " / " +
           shown(one->factor) + " " + shown(one->default_hour);
}

std::string bookingText(const std::vector<object_course>& read)
{
    // The booking readings return a list without a separate sign of failure, so an empty one
    // counts as failed; the fixture has one booking of each kind for teacher 1.
    if (read.empty())
        return "reading failed";
    const auto& b = read.front();
    // The first values come from the booking's own row, the last two from the F-time or subject it
    // books. With all four booking cells NULL, an F-time booking still gives "0 0 0 unchanged 1
    // 0.75 1.5", where 0.75 and 1.5 are the defaults of the F-time.
    return shown(b.factor) + " " + shown(b.hour) + " " + std::to_string(b.weeks) + " " +
           (b.changed ? "changed" : "unchanged") + " " + std::to_string(b.id_teacher) + " " +
           shownDefault(b.default_factor) + " " + shownDefault(b.default_hour);
}

// Cells that SQL from outside leaves, and what the readings make of them.
struct OddCells {
    const char* name;
    // Has no WHERE clause in these entries, since each table holds just one row.
    const char* sql;
    std::function<std::string(schoolYearDB&)> read;
    std::string expected;
};

void PrintTo(const OddCells& cells, std::ostream* out)
{
    *out << cells.name;
}

// Missing numbers mostly become the defaults of the record: 0 for factors and hours, -1 for the
// general subject and type, 1 for active. The JSON cells are stricter: NULL, a week year of 5.5 or
// an hour of 1e400, beyond the range of a double, end the reading, while 5.0 passes as 5. A NULL
// default of an F-time reads as 0 in the F-time itself but as none in its booking.
const OddCells oddCells[] = {
    {"NullSaldo", "UPDATE teacher SET saldo = NULL",
     [](auto& d) { return firstTeacher(d, [](auto& t) { return shown(t.saldo); }); }, "0"},
    {"NullActive", "UPDATE teacher SET active = NULL",
     [](auto& d) { return firstTeacher(d, [](auto& t) { return std::to_string(t.is_active); }); },
     "1"},
    {"NullTexts",
     "UPDATE teacher SET name = NULL, short = NULL, surname = NULL, comments = NULL, email = "
     "NULL",
     [](auto& d) {
         return firstTeacher(d, [](auto& t) {
             return shown(t.name) + shown(t.short_) + shown(t.surname) + shown(t.comments) +
                    shown(t.email);
         });
     },
     "nonenonenonenonenone"},
    {"NumberAndEmptyTexts", "UPDATE teacher SET comments = 7, email = ''",
     [](auto& d) {
         // The number 7 comes back as text and the empty email stays an empty text, not a missing
         // one: '7' followed by '' gives the expected "'7'''".
         return firstTeacher(d, [](auto& t) { return shown(t.comments) + shown(t.email); });
     },
     "'7'''"},
    {"NullWorkTime", "UPDATE teacher SET work_time = NULL",
     [](auto& d) { return firstTeacher(d, [](auto&) { return std::string("read"); }); },
     "reading failed"},
    {"WorkTimeOutOfRange", "UPDATE teacher SET work_time = '[{\"weeks\": [5], \"hour\": 1e400}]'",
     [](auto& d) { return firstTeacher(d, [](auto&) { return std::string("read"); }); },
     "reading failed"},
    {"NullFtimeNumbers", "UPDATE ftimes SET factor = NULL, default_hour = NULL", bothFtimeReadings,
     "0 0 / 0 0"},
    {"NullSubjectNumbers",
     "UPDATE subjects SET default_factor = NULL, default_hour = NULL, id_subject_name = NULL, "
     "subject_type = NULL",
     bothSubjectReadings, "0 0 -1 -1 [5 6 ] / 0 0 -1 -1 [5 6 ]"},
    {"FloatingClassYears", "UPDATE subjects SET id_class_years = '[5.0, 20]'", bothSubjectReadings,
     "1.25 4 1 10 [5 20 ] / 1.25 4 1 10 [5 20 ]"},
    {"NullClassYears", "UPDATE subjects SET id_class_years = NULL", bothSubjectReadings,
     "reading failed"},
    {"FractionalClassYears", "UPDATE subjects SET id_class_years = '[5.5]'", bothSubjectReadings,
     "reading failed"},
    {"NullClassCells", "UPDATE classes SET id_class_year = NULL, name = NULL",
     [](auto& d) {
         // Unlike the texts of a teacher, a NULL class name is read as an empty text, so '' is
         // expected here and not none. The year becomes 0.
         const auto all = d.get_all_classes();
         return all ? std::to_string(all->front().year) + shown(all->front().name)
                    : "reading failed";
     },
     "0''"},
    {"NullGeneralSubjectName", "UPDATE general_subjects SET name = NULL",
     [](auto& d) {
         const auto all = d.get_all_general_subjects();
         return all ? shown(all->front().name) : "reading failed";
     },
     "''"},
    {"NullFtimeBookingCells",
     "UPDATE booking_ftimes SET factor = NULL, hour = NULL, weeks = NULL, is_changed = NULL",
     [](auto& d) { return bookingText(d.get_all_ftimes_for_teacher(1)); },
     "0 0 0 unchanged 1 0.75 1.5"},
    {"NullSubjectBookingCells",
     "UPDATE booking_subjects SET factor = NULL, hour = NULL, weeks = NULL, is_changed = NULL",
     [](auto& d) { return bookingText(d.get_all_subjects_for_teacher(1)); },
     "0 0 0 unchanged 1 1.25 4"},
    {"BookingOfAnFtimeWithNullDefaults", "UPDATE ftimes SET factor = NULL, default_hour = NULL",
     [](auto& d) { return bookingText(d.get_all_ftimes_for_teacher(1)); },
     "1 2 10 unchanged 1 none none"},
};

class OddCellsReading : public StoredCellsTest, public ::testing::WithParamInterface<OddCells> {};

TEST_P(OddCellsReading, GivesTheRecordsDefaultsAndOnlyJsonEndsAReading)
{
    const OddCells& c = GetParam();
    ASSERT_TRUE(db->execute_sql(QString::fromUtf8(c.sql)));
    // Taken after the odd cells are in place, so that the last comparison covers the reading
    // alone: it must not write its defaults back over the NULLs.
    const auto stored = everyRow();
    EXPECT_EQ(c.read(*db), c.expected);
    EXPECT_EQ(everyRow(), stored) << "a reading writes nothing";
}

INSTANTIATE_TEST_SUITE_P(Cells, OddCellsReading, ::testing::ValuesIn(oddCells),
                         [](const ::testing::TestParamInfo<OddCells>& info) {
                             return std::string(info.param.name);
                         });

// A teacher read with a NULL text fails the check: left as it is in the file, without a
// message, while the other teachers are written.
TEST_F(StoredCellsTest, ChangeAllTeachersWeeksLeavesATeacherWithANullTextUnchanged)
{
    // The second teacher shows that the one left out doesn't stop the run for those after it.
    ASSERT_EQ(db->new_teacher(teacher("B")), 2);
    for (const char* column : {"name", "short", "surname", "comments"}) {
        SCOPED_TRACE(column);
        // A column name can't be bound as a parameter, so it is put into the SQL text.
        ASSERT_TRUE(db->execute_sql(
            QStringLiteral("UPDATE teacher SET %1 = NULL WHERE id = 1").arg(column)));
        const std::string before = value("SELECT * FROM teacher WHERE id = 1");
        sink.take();

        // Replaces the weeks of every teacher that passes the check; the percent and hour of the
        // week entry stay as they were.
        db->change_all_teachers_weeks({40});

        EXPECT_EQ(value("SELECT * FROM teacher WHERE id = 1"), before);
        EXPECT_EQ(value("SELECT work_time FROM teacher WHERE id = 2"),
                  "[{\"percent\": 1.0, \"hour\": 46.57, \"weeks\": [40]}]");
        // Both teachers are counted as read, but only B is reported as updated. Teacher A is
        // passed over without any message.
        EXPECT_EQ(sink.take(),
                  (std::vector{info(teachers, "Es wurden 2 Einträge aus der Datenbank gelesen"),
                               info(teachers, "Lehrkraft B in Datenbank aktualisiert")}));
        // Puts a text back into all four columns, so that in the next round the column under test
        // is the only NULL.
        ASSERT_TRUE(
            db->execute_sql(QStringLiteral("UPDATE teacher SET name = 'Anna', short = 'AB', "
                                           "surname = 'A', comments = 'Notiz' WHERE id = 1")));
    }

    // The email is not checked: that teacher is written, and its NULL stays NULL.
    ASSERT_TRUE(db->execute_sql(QStringLiteral("UPDATE teacher SET email = NULL WHERE id = 1")));
    // Uses another week than the loop, so that the result can't be left over from an earlier call.
    db->change_all_teachers_weeks({41});
    EXPECT_EQ(value("SELECT email, work_time FROM teacher WHERE id = 1"),
              "NULL|[{\"percent\": 1.0, \"hour\": 46.57, \"weeks\": [41]}]");
}

class RegistryCellsTest : public ScratchDirTest {};

TEST_F(RegistryCellsTest, NullNumbersFloatingWeeksAndTextYearsAreReadInTheQueryOrder)
{
    // Closed at once, so that the rows can be written past mainDB, with cells that its own insert
    // would not produce.
    mainDB(QStringLiteral("dbs/main_db.sql")).close_db();  // creates the table
    RawDb raw("dbs/main_db.sql");
    // The rows are inserted in an order that matches neither the ids nor the expected list, so the
    // order of the result must come from the query.
    ASSERT_EQ(raw.exec("INSERT INTO object (id, name, object, school_weeks, halfyear, g8) VALUES "
                       "('plain', 'P', 2023, '[30, 31]', 1, 1), "
                       "('nulls', 'N', 2024, '[5]', NULL, NULL), "
                       "('floating', 'F', 2022, '[30.0, 31.0]', 0, 0), "
                       "('text', 'T', 'abc', '[]', 0, 0), "
                       "('none', NULL, NULL, '[1]', 0, 0)"),
              SQLITE_OK);
    const auto stored = raw.rows("SELECT * FROM object ORDER BY id");

    // Opened only after the rows are in the file. The expected list runs from the highest year
    // down, with a NULL year read as 0, a NULL name as an empty text and the weeks [30.0, 31.0] as
    // 30 and 31.
    const mainDB registry(QStringLiteral("dbs/main_db.sql"), &sink);

    // Text sorts above every number in SQLite, NULL below: a text year first, no year last.
    const std::vector<object_school_year> expected{
        object_school_year("text", "T", QStringLiteral("abc"), {}, 0, 0),
        object_school_year("nulls", "N", std::int64_t{2024}, {5}, 0, 0),
        object_school_year("plain", "P", std::int64_t{2023}, {30, 31}, 1, 1),
        object_school_year("floating", "F", std::int64_t{2022}, {30, 31}, 0, 0),
        object_school_year("none", "", std::int64_t{0}, {1}, 0, 0),
    };
    EXPECT_EQ(registry.get_all_objects(), expected);
    // Only the last message is compared, because opening the registry may put others before it.
    EXPECT_EQ(sink.take().back(),
              info("Database", "Es wurden 5 Schuljahre aus der Datenbank gelesen"));
    EXPECT_EQ(raw.rows("SELECT * FROM object ORDER BY id"), stored);
}

TEST_F(RegistryCellsTest, AYearGivenAsTextIsStoredAsTheTextOrTheNumberItReadsAs)
{
    mainDB registry(QStringLiteral("dbs/main_db.sql"));
    ASSERT_TRUE(
        registry.insert_new_object(object_school_year("a", "A", std::int64_t{2021}, {}, 0, 0)));
    ASSERT_TRUE(
        registry.insert_new_object(object_school_year("b", "B", QStringLiteral("x"), {}, 0, 0)));
    // The year is given as the text "2022" but reads as a number, so it must replace the integer
    // 2021 with an integer. The text "x" does not, and stays text.
    ASSERT_TRUE(
        registry.update_object(object_school_year("a", "A", QStringLiteral("2022"), {}, 0, 0)));

    // A separate connection asks for the storage class, which the registry's own reading would not
    // show directly.
    EXPECT_EQ(
        RawDb("dbs/main_db.sql").rows("SELECT id, typeof(object), object FROM object ORDER BY id"),
        (std::vector<std::string>{"a|integer|2022", "b|text|x"}));
    const auto years = registry.get_all_objects();
    ASSERT_EQ(years.size(), 2u);
    // The text year comes first although its id is the later one, and the comparison also covers
    // the kind of value: 2022 must come back as a number, not as text.
    EXPECT_EQ(years[0].year, SchoolYearValue(QStringLiteral("x")));
    EXPECT_EQ(years[1].year, SchoolYearValue(std::int64_t{2022}));
}

}  // namespace
