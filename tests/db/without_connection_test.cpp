// Every operation of both database classes without a connection (the directory of the file
// is missing): its result says it failed, and its messages follow the lost connection's.
#include "school_year_db_fixture.h"

#include <quendix/db/main_db.h>

#include <functional>
#include <vector>

using namespace quendix;
using namespace quendix::dbtest;

namespace {

// The first argument of the expected messages, naming the area a failure is reported under.
// Messages are compared whole, so these must match the logged spelling exactly, umlauts included.
const QString frame = QStringLiteral("Database");
const QString teachers = QStringLiteral("Lehrkräfte");
const QString zeiten = QStringLiteral("Zeiten");
const QString fach = QStringLiteral("Fach");
const QString klasse = QStringLiteral("Klasse");
const QString unterricht = QStringLiteral("Unterricht");
const QString fZeiten = QStringLiteral("F-Zeiten");

// Only the id varies, because the registry's failure messages name a school year by nothing else.
object_school_year schoolYear(const char* id)
{
    return object_school_year(QString::fromUtf8(id), QStringLiteral("Schuljahr 2023"), 2023,
                              {30, 31, 32}, 1, 0);
}

// A booking that refers to an F-Zeit and leaves the subject unset. new_course reports such a
// booking by its F-Zeit: ftimeBooking(4, 7) gives a message with ID 4, while update_course_ftime
// names teacher 7 instead.
object_course ftimeBooking(RecordId ftime, RecordId teacherId)
{
    return object_course(0, teacherId, {}, 0.5, 2.5, 10, false, ftime);
}

// The counterpart with a subject. The F-Zeit has to be passed as nullopt to reach the subject
// parameter behind it; which of the two is set decides the message new_course logs.
object_course subjectBooking(RecordId subjectId, RecordId teacherId)
{
    return object_course(0, teacherId, {}, 1.5, 3.0, 10, false, std::nullopt, subjectId);
}

// One operation and what it must leave behind. The callable hides the different result types, so
// that one loop can run them all.
struct OfflineCase {
    const char* name;
    std::function<bool()> failed;  // runs the operation: whether its result says it failed
    // The complete log of the operation in order; an empty list means that it must log nothing.
    std::vector<LoggedMessage> messages;
};

class WithoutConnectionTest : public MissingDbsDirTest {};

// Both databases are opened once and shared by all cases, so the operations also run one after
// another on the same lost connection. An operation that crashed or changed state would disturb
// the ones after it.
TEST_F(WithoutConnectionTest, EveryOperationFailsWithItsMessages)
{
    mainDB registry(QStringLiteral("dbs/main_db.sql"), &sink);
    schoolYearDB year(QStringLiteral("x"), &sink);
    // Throws away what was logged while opening, so that the first case is compared with its own
    // messages only.
    sink.take();
    const auto registryLost =
        error(frame, "Fehler in Datenbank dbs/main_db.sql - Verbindung abgebrochen");
    // A school year database is opened by its id and reports a path built from it: "x" becomes
    // dbs/x.sql, whereas the registry is given its path outright.
    const auto lost = error(frame, "Fehler in Datenbank dbs/x.sql - Verbindung abgebrochen");
    auto stored = teacher("A");
    // Gives the teacher the id of a stored one. The expected messages for creating and updating
    // still name it by its name, A; only the delete, which is given a bare id, names the 1.
    stored.id = 1;
    // Shared by the plain reads of several areas, which therefore differ only in the area the
    // message is logged under.
    const QString readFailed = QStringLiteral("Fehler beim Auslesen der Einträge in der Datenbank");

    // How a failure shows depends on the operation: false, a result without a value, or an empty
    // container. An empty container alone could also mean "no entries", so for those reads the
    // logged messages make the difference. The lost connection is usually logged once, ahead of
    // the operation's own message. delete_all_courses_by_teacher_id logs it once and then reports
    // both of its parts, while the two-step deletes log it twice before their single message. The
    // lambdas capture by reference and run only in the loop below.
    const OfflineCase cases[] = {
        // The registry.
        {"insert_new_object",
         [&] { return !registry.insert_new_object(schoolYear("a")); },
         {registryLost, error(frame, "Fehler beim Erstellen des Schuljahres mit ID a")}},
        {"update_object",
         [&] { return !registry.update_object(schoolYear("a")); },
         {registryLost, error(frame, "Fehler beim Aktualisieren des Schuljahres mit ID a")}},
        {"delete_object",
         [&] { return !registry.delete_object(QStringLiteral("a")); },
         {registryLost, error(frame, "Fehler beim Löschen des Schuljahres mit ID a")}},
        // The school years read at opening: none, and no statement to fail.
        {"get_all_objects", [&] { return registry.get_all_objects().empty(); }, {}},
        // Teachers.
        {"new_teacher",
         [&] { return !year.new_teacher(stored); },
         {lost, error(teachers, "Konnte Lehrkraft A nicht in die Datenbank eintragen")}},
        {"update_teacher",
         [&] { return !year.update_teacher(stored); },
         {lost, error(teachers, "Lehrkraft A konnte nicht in der Datenbank aktualisiert werden")}},
        {"delete_teacher",
         [&] { return !year.delete_teacher(1); },
         {lost,
          error(teachers, "Lehrkraft mit ID 1 konnte nicht aus der Datenbank gelöscht werden")}},
        {"get_all_teacher",
         [&] { return !year.get_all_teacher(); },
         {lost, error(teachers, readFailed)}},
        {"change_all_teachers_weeks",
         [&] {
             // With no result to inspect, the constant true satisfies the loop's first check and
             // the message comparison does all the work.
             year.change_all_teachers_weeks({1});  // tells its failure through the log only
             return true;
         },
         {lost, error(teachers, readFailed)}},
        // Bookings.
        {"new_course with an F-Zeit",
         [&] { return !year.new_course(ftimeBooking(4, 7)); },
         {lost, error(teachers,
                      "Konnte F-Zeit mit ID 4 nicht für Lehrkraft in die Datenbank eintragen")}},
        {"new_course with a subject",
         [&] { return !year.new_course(subjectBooking(5, 7)); },
         {lost,
          error(zeiten,
                "Konnte Unterricht mit ID 5 nicht für Lehrkraft in die Datenbank eintragen")}},
        {"update_course_ftime",
         [&] { return !year.update_course_ftime(ftimeBooking(4, 7)); },
         {lost, error(zeiten,
                      "F-Zeit für Lehrkraft 7 konnte nicht in der Datenbank aktualisiert werden")}},
        {"get_all_subjects_for_teacher",
         [&] { return year.get_all_subjects_for_teacher(7).empty(); },
         {lost,
          error(zeiten, "Fehler beim Auslesen der Unterrichte für Lehrkraft in der Datenbank")}},
        {"update_all_bookings_after_week_change",
         [&] { return !year.update_all_bookings_after_week_change(7, 3); },
         {lost, error(zeiten, "Fehler beim Ändern der Wochen in der Datenbank für Unterricht")}},
        {"delete_all_courses_by_teacher_id",
         [&] { return !year.delete_all_courses_by_teacher_id(7); },
         {lost,
          error(zeiten,
                "Alle F-Zeiten für Lehkraft mit ID 7 konnte nicht aus der Datenbank "
                "gelöscht werden"),
          error(zeiten,
                "Alle Unterrichte für Lehkraft mit ID 7 konnte nicht aus der Datenbank "
                "gelöscht werden")}},
        // The catalogue.
        {"get_all_general_subjects",
         [&] { return !year.get_all_general_subjects(); },
         {lost, error(fach, readFailed)}},
        {"get_all_classes",
         [&] { return !year.get_all_classes(); },
         {lost, error(klasse, readFailed)}},
        {"get_all_subjects",
         [&] { return year.get_all_subjects().empty(); },
         {lost, error(unterricht, readFailed)}},
        {"get_all_ftimes",
         [&] { return year.get_all_ftimes().empty(); },
         {lost, error(fZeiten, readFailed)}},
        {"get_ftime_by_id",
         [&] { return !year.get_ftime_by_id(3); },
         {lost, error(fZeiten, "Fehler beim Auslesen des Eintrags mit ID 3 in der Datenbank")}},
        {"new_class",
         [&] { return !year.new_class(QStringLiteral("a"), 5); },
         {lost, error(klasse, "Konnte Klasse 5a nicht in die Datenbank eintragen")}},
        // The two-step deletes stop after their first step, with its messages only.
        {"delete_general_subject",
         [&] { return !year.delete_general_subject(4); },
         {lost, lost,
          error(unterricht,
                "Konnte Unterricht mit Fach ID 4 nicht in der Datenbank aktualisiert werden")}},
        {"delete_subject",
         [&] { return !year.delete_subject(4); },
         {lost, lost,
          error(zeiten,
                "Unterricht mit ID 4 konnte nicht aus der Datenbank booking_subjects gelöscht "
                "werden")}},
    };
    // EXPECT rather than ASSERT, so that one failing operation does not hide the results of those
    // after it.
    for (const OfflineCase& c : cases) {
        // Adds the operation's name to a failure, which would otherwise point at the same two
        // lines for all cases.
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.failed());
        // Has to follow the call above, which does the logging. Taking the messages also empties
        // the sink, so a surplus message fails its own case and does not spill into the next.
        EXPECT_EQ(sink.take(), c.messages);
    }
}

}  // namespace
