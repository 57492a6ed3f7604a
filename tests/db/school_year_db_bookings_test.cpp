/*
 * Covers how a school-year database stores, reads, changes and deletes the bookings that tie a
 * teacher to a function time or to a subject. The tests write through db, then check what is read
 * back, what raw SQL finds in the two booking tables, or which messages reached sink. Taking the
 * messages empties the sink, so tests that compare messages take them once after their setup to
 * leave just those of the steps under test. Ids count from 1 in each table, which is why literal
 * ids can stand for rows inserted a few lines earlier.
 */
#include "school_year_db_fixture.h"

using namespace quendix;
using namespace quendix::dbtest;

namespace {

// Bookings of both kinds log under this one category, while the catalogue entries they point to
// have categories of their own.
const QString zeiten = QStringLiteral("Zeiten");

// The id is passed as 0 because the insert hands out its own. Factor 0.5 and hour 2.5 differ from
// the defaults 0.75 and 1.5 that the reading test gives its function time, so a value taken from
// the wrong table shows up.
object_course ftimeBooking(RecordId ftime, RecordId teacherId, std::int64_t weeks = 10)
{
    return object_course(0, teacherId, {}, 0.5, 2.5, weeks, false, ftime);
}

// The function time has to be left empty here, since new_course looks at it first and a set one
// wins over the subject.
object_course subjectBooking(RecordId subjectId, RecordId teacherId, std::int64_t weeks = 10)
{
    return object_course(0, teacherId, {}, 1.5, 3.0, weeks, false, std::nullopt, subjectId);
}

class BookingsTest : public SchoolYearDbTest {};

// The kind of a booking is derived from the ids that the course carries. Each table counts for
// itself: the first booking of either kind returns 1, the second of either kind returns 2.
TEST_F(BookingsTest, NewCourseBooksByWhichItemIsSet)
{
    // The flag is set on this booking alone, so the stored 1 in its row against the 0 in the
    // others shows that the insert writes it.
    auto changedFtime = ftimeBooking(4, 7);
    changedFtime.is_changed = true;
    auto both = subjectBooking(5, 7);
    both.id_ftime = 6;
    auto zeroFtime = subjectBooking(5, 7);
    zeroFtime.id_ftime = 0;

    EXPECT_EQ(db->new_course(changedFtime), 1);
    EXPECT_EQ(db->new_course(subjectBooking(5, 7)), 1);
    EXPECT_EQ(db->new_course(both), 2);       // both set: a function time
    EXPECT_EQ(db->new_course(zeroFtime), 2);  // id_ftime 0 counts as not set
    // The helper sets a subject id in any case, so it is cleared to get a course without an item.
    // The check after it passes subject id 0, which counts as not set too. Neither call inserts a
    // row or logs anything.
    auto neither = subjectBooking(0, 7);
    neither.id_subject.reset();
    EXPECT_FALSE(db->new_course(neither));
    EXPECT_FALSE(db->new_course(subjectBooking(0, 7)));

    EXPECT_EQ(
        sink.take(),
        (std::vector{info(zeiten, "Neue F-Zeit für Lehrkraft 7 in Datenbank eingetragen"),
                     info(zeiten, "Neuer Unterricht für Lehrkraft 7 in Datenbank eingetragen"),
                     info(zeiten, "Neue F-Zeit für Lehrkraft 7 in Datenbank eingetragen"),
                     info(zeiten, "Neuer Unterricht für Lehrkraft 7 in Datenbank eingetragen")}));
    // The second row comes from the course with both ids: it holds function time 6 together with
    // the factor 1.5 and hour 3.0 of subjectBooking, and its subject 5 appears nowhere.
    EXPECT_EQ(
        rows("SELECT id_ftime, id_teacher, is_changed, factor, hour, weeks FROM booking_ftimes"),
        (std::vector<std::string>{"4|7|1|0.5|2.5|10", "6|7|0|1.5|3.0|10"}));
    EXPECT_EQ(rows("SELECT id_subject, id_teacher, is_changed FROM booking_subjects"),
              (std::vector<std::string>{"5|7|0", "5|7|0"}));
}

// A booking is read together with the name and defaults of the item it points to. The item may be
// gone, and the booking still has to come back, so the reading must behave like an outer join: an
// inner join would drop it.
TEST_F(BookingsTest, ReadingJoinsTheBookedItemAndSurvivesItsRemoval)
{
    ASSERT_EQ(db->new_ftime(object_ftime(std::nullopt, QStringLiteral("Aufsicht"), 0.75, 1.5)), 1);
    ASSERT_EQ(db->new_subject(object_subject(std::nullopt, QStringLiteral("Mathe"),
                                             QStringLiteral("M"), 1.25, 4.0, {5}, -1, 10)),
              1);
    auto changed = ftimeBooking(1, 7);
    changed.is_changed = true;
    ASSERT_TRUE(db->new_course(changed));
    ASSERT_TRUE(db->new_course(ftimeBooking(2, 7)));  // its function time never existed
    ASSERT_TRUE(db->new_course(ftimeBooking(1, 8)));  // another teacher
    ASSERT_TRUE(db->new_course(subjectBooking(1, 7)));
    sink.take();

    const auto ftimes = db->get_all_ftimes_for_teacher(7);
    // Bookings 1 and 2 belong to teacher 7; booking 3, of teacher 8, must not appear.
    ASSERT_EQ(ftimes.size(), 2u);
    const auto& f = ftimes[0];
    EXPECT_EQ(f.id, 1);
    EXPECT_EQ(f.id_ftime, 1);
    EXPECT_FALSE(f.id_subject);
    EXPECT_EQ(f.id_teacher, 7);
    EXPECT_EQ(f.name, QStringLiteral("Aufsicht"));
    EXPECT_EQ(f.factor, 0.5);
    EXPECT_EQ(f.hour, 2.5);
    EXPECT_EQ(f.weeks, 10);
    // The defaults come from the catalogue row, whereas factor and hour above come from the
    // booking itself, so the two pairs tell which table a value was read from.
    EXPECT_EQ(f.default_factor, WholeOrFloat(0.75));
    EXPECT_EQ(f.default_hour, WholeOrFloat(1.5));
    // The stored flag comes back in changed. The field is_changed of the object read stays false,
    // although the booking was saved with it set.
    EXPECT_TRUE(f.changed);
    EXPECT_FALSE(f.is_changed);
    const auto& vanished = ftimes[1];
    EXPECT_EQ(vanished.id, 2);
    EXPECT_EQ(vanished.id_ftime, 2);
    EXPECT_EQ(vanished.name, std::nullopt);
    EXPECT_EQ(vanished.default_factor, std::nullopt);
    EXPECT_EQ(vanished.default_hour, std::nullopt);
    EXPECT_EQ(vanished.factor, 0.5) << "the booking's own values stay";
    EXPECT_FALSE(vanished.changed);

    const auto subjects = db->get_all_subjects_for_teacher(7);
    ASSERT_EQ(subjects.size(), 1u);
    EXPECT_EQ(subjects[0].id_subject, 1);
    EXPECT_FALSE(subjects[0].id_ftime);
    EXPECT_EQ(subjects[0].name, QStringLiteral("Mathe"));
    EXPECT_EQ(subjects[0].default_factor, WholeOrFloat(1.25));
    EXPECT_EQ(subjects[0].default_hour, WholeOrFloat(4.0));
    // A teacher without bookings gives an empty list, not a failure, and the reading is still
    // logged, with a count of 0.
    EXPECT_TRUE(db->get_all_subjects_for_teacher(99).empty());

    EXPECT_EQ(
        sink.take(),
        (std::vector{
            info(zeiten, "Es wurden 2 F-Zeiten für Lehkraft aus der Datenbank gelesen"),
            info(zeiten, "Es wurden 1 Unterrichte für Lehrkraft aus der Datenbank gelesen"),
            info(zeiten, "Es wurden 0 Unterrichte für Lehrkraft aus der Datenbank gelesen")}));

    // Removed by other means than the catalogue's delete, which would take its bookings along.
    ASSERT_TRUE(db->execute_sql(QStringLiteral("DELETE FROM subjects")));
    sink.take();
    // The booking outlives its subject: id_subject still holds 1 and the hour is the booking's own
    // 3.0. Just the values that came from the subjects row are empty.
    const auto orphans = db->get_all_subjects_for_teacher(7);
    ASSERT_EQ(orphans.size(), 1u);
    EXPECT_EQ(orphans[0].id_subject, 1);
    EXPECT_EQ(orphans[0].name, std::nullopt);
    EXPECT_EQ(orphans[0].default_factor, std::nullopt);
    EXPECT_EQ(orphans[0].default_hour, std::nullopt);
    EXPECT_EQ(orphans[0].hour, 3.0);
    EXPECT_EQ(sink.take(),
              std::vector{
                  info(zeiten, "Es wurden 1 Unterrichte für Lehrkraft aus der Datenbank gelesen")});
}

// If a joined reading took its values by position from all columns of both tables, a column added
// to the booking table would push the name and defaults one place further. This test adds such
// columns and expects the same values as before.
TEST_F(BookingsTest, ColumnsAppendedByLaterSqlDoNotMoveTheReadings)
{
    ASSERT_TRUE(db->new_ftime(object_ftime(std::nullopt, QStringLiteral("Aufsicht"), 0.75, 1.5)));
    ASSERT_TRUE(db->new_course(ftimeBooking(1, 7)));
    ASSERT_TRUE(db->new_teacher(teacher("B")));
    ASSERT_EQ(db->get_all_ftimes_for_teacher(7).size(), 1u);  // statements already prepared
    ASSERT_TRUE(db->get_all_teacher());
    // The default fills the rows that already exist, so a shifted reading would meet the text x
    // rather than a NULL that might pass unnoticed.
    for (const char* table : {"booking_ftimes", "ftimes", "teacher"})
        ASSERT_TRUE(db->execute_sql(
            QStringLiteral("ALTER TABLE %1 ADD COLUMN extra TEXT DEFAULT 'x'").arg(table)));
    // The teacher table now has one column more than the insert knows. SQLite refuses an INSERT
    // without a column list when the number of values differs, so the statement has to name its
    // columns.
    ASSERT_TRUE(db->new_teacher(teacher("A")));

    const auto ftimes = db->get_all_ftimes_for_teacher(7);
    ASSERT_EQ(ftimes.size(), 1u);
    EXPECT_EQ(ftimes[0].name, QStringLiteral("Aufsicht"));
    EXPECT_EQ(ftimes[0].default_factor, WholeOrFloat(0.75));
    EXPECT_EQ(ftimes[0].default_hour, WholeOrFloat(1.5));
    EXPECT_EQ(db->get_all_ftimes().front().default_hour, 1.5);
    const auto teachers = db->get_all_teacher();
    ASSERT_TRUE(teachers);
    ASSERT_EQ(teachers->size(), 2u);
    // Both teachers carry the same address, so this holds whichever of them comes last.
    EXPECT_EQ(teachers->back().email, QStringLiteral("a@schule.de"));
}

// The course passed in also differs from the stored rows in its item ids and its flag, yet the
// rows keep 4, 5 and 0.
TEST_F(BookingsTest, UpdatesChangeFactorHourAndWeeksOnly)
{
    ASSERT_TRUE(db->new_course(ftimeBooking(4, 7)));
    ASSERT_TRUE(db->new_course(subjectBooking(5, 7)));
    sink.take();
    // Id 1 fits both bookings because each table counts from 1. The object carries a function time
    // and a subject, so here the called method picks the table, not the ids as in new_course.
    auto course = object_course(1, 7, QStringLiteral("ignored"), 9.0, 8.0, 3, true, 99, 98);
    EXPECT_TRUE(db->update_course_ftime(course));
    EXPECT_TRUE(db->update_course_subject(course));
    course.id = 50;
    EXPECT_TRUE(db->update_course_subject(course));  // no such booking: still success
    EXPECT_EQ(
        rows("SELECT id_ftime, id_teacher, is_changed, factor, hour, weeks FROM booking_ftimes"),
        std::vector<std::string>{"4|7|0|9.0|8.0|3"});
    EXPECT_EQ(
        rows(
            "SELECT id_subject, id_teacher, is_changed, factor, hour, weeks FROM booking_subjects"),
        std::vector<std::string>{"5|7|0|9.0|8.0|3"});
    // The third message belongs to booking 50, which does not exist, so the teacher id in the text
    // comes from the course passed in and not from a stored row.
    EXPECT_EQ(sink.take(),
              (std::vector{info(zeiten, "F-Zeit für Lehrkraft 7 in Datenbank aktualisiert"),
                           info(zeiten, "Unterricht für Lehrkraft 7 in Datenbank aktualisiert"),
                           info(zeiten, "Unterricht für Lehrkraft 7 in Datenbank aktualisiert")}));
}

// The new number of weeks acts as an upper bound for one teacher's bookings in both tables: with
// 25, a booking of 30 weeks drops to 25, while those of 20 and 10 stay as they are.
TEST_F(BookingsTest, WeekChangeLowersOnlyLongerBookings)
{
    for (std::int64_t weeks : {30, 20, 10}) {
        ASSERT_TRUE(db->new_course(subjectBooking(1, 7, weeks)));
        ASSERT_TRUE(db->new_course(ftimeBooking(1, 7, weeks)));
    }
    ASSERT_TRUE(db->new_course(subjectBooking(1, 8, 30)));  // another teacher's
    sink.take();

    EXPECT_TRUE(db->update_all_bookings_after_week_change(7, 25));
    EXPECT_TRUE(db->update_all_bookings_after_week_change(9, 25));  // no bookings at all
    // The first three values are teacher 7's. The last is teacher 8's 30, left alone although it
    // is above 25.
    EXPECT_EQ(rows("SELECT group_concat(weeks) FROM booking_subjects"),
              std::vector<std::string>{"25,20,10,30"});
    EXPECT_EQ(rows("SELECT group_concat(weeks) FROM booking_ftimes"),
              std::vector<std::string>{"25,20,10"});
    EXPECT_EQ(
        sink.take(),
        (std::vector{
            info(zeiten, "Es wurden die Wochenanzahlen für die Lehrkraft mit ID 7 gecheckt."),
            info(zeiten, "Es wurden die Wochenanzahlen für die Lehrkraft mit ID 9 gecheckt.")}));
}

// The bookings are changed one after the other and a failure does not roll back what was already
// written, so a caller that gets false may face a partly changed teacher.
TEST_F(BookingsTest, WeekChangeStopsAtABookingWithoutWeeksKeepingEarlierChanges)
{
    for (std::int64_t weeks : {30, 40, 50})
        ASSERT_TRUE(db->new_course(subjectBooking(1, 7, weeks)));
    ASSERT_TRUE(db->new_course(ftimeBooking(1, 7, 30)));
    // Booking 2 sits between two others that are both above 25, so the result shows what happens
    // before the failure and after it.
    ASSERT_TRUE(
        db->execute_sql(QStringLiteral("UPDATE booking_subjects SET weeks = NULL WHERE id = 2")));
    sink.take();

    EXPECT_FALSE(db->update_all_bookings_after_week_change(7, 25));
    // One failure gives two messages: first the step that failed, then its cause.
    EXPECT_EQ(
        sink.take(),
        (std::vector{error(zeiten, "Fehler beim Ändern der Wochen in der Datenbank für Unterricht"),
                     errorCause(zeiten, "booking without weeks")}));
    // Booking 1 went from 30 to 25, booking 2 stopped the run, and booking 3 was not reached and
    // keeps 50.
    EXPECT_EQ(rows("SELECT ifnull(weeks, 'NULL') FROM booking_subjects"),
              (std::vector<std::string>{"25", "NULL", "50"}));
    // The subject bookings are handled before the function times, so the failure there leaves this
    // booking at 30, although it has weeks and exceeds the bound.
    EXPECT_EQ(value("SELECT weeks FROM booking_ftimes"), "30");
}

// Bookings can be deleted by their own id, by the id of the booked item, or by teacher. The first
// two take a kind as second argument, 0 for function times and 1 for subjects; the last covers
// both tables.
TEST_F(BookingsTest, DeletesByBookingItemOrTeacher)
{
    // Each table ends up with bookings 1 and 2 for teacher 7 and booking 3 for teacher 8.
    for (RecordId teacherId : {7, 7, 8}) {
        ASSERT_TRUE(db->new_course(ftimeBooking(1, teacherId)));
        ASSERT_TRUE(db->new_course(subjectBooking(2, teacherId)));
    }
    sink.take();

    EXPECT_FALSE(db->delete_course(1, 2));  // unknown kind: nothing happens, nothing is said
    EXPECT_FALSE(db->delete_course_by_time_id(1, -1));
    EXPECT_TRUE(sink.take().empty());

    EXPECT_TRUE(db->delete_course(1, 0));
    EXPECT_TRUE(db->delete_course(1, 1));
    EXPECT_TRUE(db->delete_course(1, 1));  // gone already: still success
    // Booking 1 is already gone from both tables, so this call removes booking 2 from each and
    // leaves booking 3.
    EXPECT_TRUE(db->delete_all_courses_by_teacher_id(7));
    EXPECT_EQ(rows("SELECT id_teacher FROM booking_ftimes UNION ALL SELECT id_teacher FROM "
                   "booking_subjects"),
              (std::vector<std::string>{"8", "8"}));
    // Here the first argument is the id of the item, not of the booking: the rows left have
    // booking id 3 but point to function time 1 and subject 2.
    EXPECT_TRUE(db->delete_course_by_time_id(1, 0));
    EXPECT_TRUE(db->delete_course_by_time_id(2, 1));
    EXPECT_EQ(value("SELECT (SELECT count(*) FROM booking_ftimes) + (SELECT count(*) FROM "
                    "booking_subjects)"),
              "0");

    // Six successful calls give seven messages, because deleting by teacher reports each of the
    // two tables separately.
    EXPECT_EQ(
        sink.take(),
        (std::vector{
            info(zeiten, "F-Zeiten für Lehkraft mit ID 1 aus der Datenbank gelöscht"),
            info(zeiten, "Unterricht für Lehkraft mit ID 1 aus der Datenbank gelöscht"),
            info(zeiten, "Unterricht für Lehkraft mit ID 1 aus der Datenbank gelöscht"),
            info(zeiten, "Alle F-Zeiten für Lehkraft mit ID 7 aus der Datenbank gelöscht"),
            info(zeiten, "Alle Unterrichte für Lehkraft mit ID 7 aus der Datenbank gelöscht"),
            info(zeiten, "F-Zeiten mit ID 1 aus der Datenbank booking_ftimes gelöscht"),
            info(zeiten, "Unterricht mit ID 2 aus der Datenbank booking_subjects gelöscht")}));
}

}  // namespace
