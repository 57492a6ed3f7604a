/*
 * Stores, reads, shortens and deletes the bookings of function times and of subjects, which lie in
 * two tables of like layout. A course type picks one BookingTable, and the shared code takes its
 * SQL and message texts from there, so the two kinds differ mainly in data. Single updates and the
 * deletes hand SQL, messages and values to runLogged; inserting, reading and the week change run
 * their statements themselves. Reading joins the booked item, and courseFromJoinedRow splits a
 * joined row into the booking's and the item's part.
 */
#include <quendix/db/school_year_db.h>

#include <quendix/db/logged_statement.h>
#include <quendix/db/message_text.h>
#include <quendix/db/result_row.h>
#include <quendix/db/sqlite_error.h>

#include <utility>

namespace quendix {

namespace {

const QString sender = QStringLiteral("Zeiten");

// The statements and messages of one booking table; both tables share one layout.
struct BookingTable {
    // Parameters in order: item id, teacher id, is_changed, factor, hour, weeks. insertBooking
    // binds by position, so both tables' statements must keep this order.
    std::string_view insertSql;
    std::string_view updateSql;
    // The booking table must come first in the join: its columns then precede the item's, which
    // courseFromJoinedRow relies on to tell the two "id" columns apart. The LEFT JOIN keeps a
    // booking whose item is gone.
    std::string_view readForTeacherSql;  // joined with the booked item's table
    std::string_view selectByTeacherSql;
    std::string_view updateWeeksSql;
    std::string_view deleteByIdSql;
    // Matches the booked item and no teacher, so it removes the item's bookings for all teachers.
    std::string_view deleteByItemSql;
    std::string_view deleteByTeacherSql;
    // The booked item's default factor in its own table.
    std::string_view itemFactorColumn;
    // "{0}" is the teacher's id in `inserted` but the item's id in `insertFailed`, and the number
    // of bookings in `read`; `readFailed` is logged without filling.
    const char16_t* inserted;
    const char16_t* insertFailed;
    const char16_t* updated;
    const char16_t* updateFailed;
    const char16_t* read;
    const char16_t* readFailed;
    const char16_t* deleted;
    const char16_t* deleteFailed;
    const char16_t* deletedByItem;
    const char16_t* deleteByItemFailed;
    const char16_t* deletedByTeacher;
    const char16_t* deleteByTeacherFailed;
};

// Filled by position: the entries must follow the field order of BookingTable. Two swapped entries
// of the same type would still compile, then run the wrong SQL or log the wrong text.
constexpr BookingTable ftimeTable{
    "INSERT INTO booking_ftimes (id_ftime, id_teacher, is_changed, factor, hour, weeks) "
    "VALUES (?,?,?,?,?,?) RETURNING id",
    "UPDATE booking_ftimes SET factor =?, hour =?, weeks =? WHERE id =?",
    "SELECT * FROM booking_ftimes c LEFT JOIN ftimes f ON c.id_ftime = f.id WHERE id_teacher =?",
    "SELECT * FROM booking_ftimes WHERE id_teacher =?",
    "UPDATE booking_ftimes SET weeks =? WHERE id =?",
    "DELETE FROM booking_ftimes WHERE id =?",
    "DELETE FROM booking_ftimes WHERE id_ftime =?",
    "DELETE FROM booking_ftimes WHERE id_teacher =?",
    "factor",
    u"Neue F-Zeit für Lehrkraft {0} in Datenbank eingetragen",
    u"Konnte F-Zeit mit ID {0} nicht für Lehrkraft in die Datenbank eintragen",
    u"F-Zeit für Lehrkraft {0} in Datenbank aktualisiert",
    u"F-Zeit für Lehrkraft {0} konnte nicht in der Datenbank aktualisiert werden",
    u"Es wurden {0} F-Zeiten für Lehkraft aus der Datenbank gelesen",
    u"Fehler beim Auslesen der F-Zeiten für Lehrkraft in der Datenbank",
    u"F-Zeiten für Lehkraft mit ID {0} aus der Datenbank gelöscht",
    u"F-Zeiten für Lehkraft mit ID {0} konnte nicht aus der Datenbank gelöscht werden",
    u"F-Zeiten mit ID {0} aus der Datenbank booking_ftimes gelöscht",
    u"F-Zeiten mit ID {0} konnte nicht aus der Datenbank booking_ftimes gelöscht werden",
    u"Alle F-Zeiten für Lehkraft mit ID {0} aus der Datenbank gelöscht",
    u"Alle F-Zeiten für Lehkraft mit ID {0} konnte nicht aus der Datenbank gelöscht werden",
};

constexpr BookingTable subjectTable{
    "INSERT INTO booking_subjects (id_subject, id_teacher, is_changed, factor, hour, weeks) "
    "VALUES (?,?,?,?,?,?) RETURNING id",
    "UPDATE booking_subjects SET factor =?, hour =?, weeks =? WHERE id =?",
    "SELECT * FROM booking_subjects c LEFT JOIN subjects s ON c.id_subject = s.id "
    "WHERE id_teacher =?",
    "SELECT * FROM booking_subjects WHERE id_teacher =?",
    "UPDATE booking_subjects SET weeks =? WHERE id =?",
    "DELETE FROM booking_subjects WHERE id =?",
    "DELETE FROM booking_subjects WHERE id_subject =?",
    "DELETE FROM booking_subjects WHERE id_teacher =?",
    "default_factor",
    u"Neuer Unterricht für Lehrkraft {0} in Datenbank eingetragen",
    u"Konnte Unterricht mit ID {0} nicht für Lehrkraft in die Datenbank eintragen",
    u"Unterricht für Lehrkraft {0} in Datenbank aktualisiert",
    u"Unterricht für Lehrkraft {0} konnte nicht in der Datenbank aktualisiert werden",
    u"Es wurden {0} Unterrichte für Lehrkraft aus der Datenbank gelesen",
    u"Fehler beim Auslesen der Unterrichte für Lehrkraft in der Datenbank",
    u"Unterricht für Lehkraft mit ID {0} aus der Datenbank gelöscht",
    u"Unterricht für Lehkraft mit ID {0} konnte nicht aus der Datenbank gelöscht werden",
    u"Unterricht mit ID {0} aus der Datenbank booking_subjects gelöscht",
    u"Unterricht mit ID {0} konnte nicht aus der Datenbank booking_subjects gelöscht werden",
    u"Alle Unterrichte für Lehkraft mit ID {0} aus der Datenbank gelöscht",
    u"Alle Unterrichte für Lehkraft mit ID {0} konnte nicht aus der Datenbank gelöscht werden",
};

// Any value but courseTypeFtime gives the subjects' table, so a method that takes the type from
// its caller has to ask isKnownCourseType first.
const BookingTable& bookingTable(int course_type)
{
    return course_type == schoolYearDB::courseTypeFtime ? ftimeTable : subjectTable;
}

bool isKnownCourseType(int course_type)
{
    return course_type == schoolYearDB::courseTypeFtime ||
           course_type == schoolYearDB::courseTypeSubject;
}

// Present and not 0.
bool isSet(const std::optional<RecordId>& id)
{
    // Ids made by AUTOINCREMENT start at 1, so 0 names no row and counts like a missing id.
    return id.value_or(0) != 0;
}

// A NULL number of the booking reads as 0 (a NULL change mark as unchanged). The booked
// item's columns follow the booking's in the joined row, from the item's own "id" on; a
// booked item that no longer exists joins as NULL: no name and no defaults, rather than an
// empty name and defaults of 0 that would pass for real ones.
object_course courseFromJoinedRow(const ResultRow& row, int course_type)
{
    constexpr std::int64_t nullWholeNumber = 0;
    constexpr double nullNumber = 0.0;
    const bool isFtime = course_type == schoolYearDB::courseTypeFtime;
    // Kept optional rather than defaulted to 0: a NULL reference leaves both item ids of the
    // record empty.
    const auto itemId = row.wholeNumber(isFtime ? "id_ftime" : "id_subject");
    // Searched from the start of the row, "id" and "factor" are the first columns of those names,
    // the booking's own.
    object_course course(row.wholeNumber("id").value_or(nullWholeNumber),
                         row.wholeNumber("id_teacher").value_or(nullWholeNumber), QString(),
                         row.number("factor").value_or(nullNumber),
                         row.number("hour").value_or(nullNumber),
                         row.wholeNumber("weeks").value_or(nullWholeNumber),
                         row.wholeNumber("is_changed").value_or(nullWholeNumber) != 0,
                         isFtime ? itemId : std::nullopt, isFtime ? std::nullopt : itemId);
    // If the item is gone, its columns are still in the result with NULL cells, so the lookup by
    // name does not throw.
    const auto item = row.joinedFrom("id");
    course.name = item.text("name");
    // ftimes has a "factor" like the booking, subjects a "default_factor"; searching from the
    // item's own "id" keeps the booked factor from being taken for the default.
    course.default_factor = item.number(bookingTable(course_type).itemFactorColumn);
    course.default_hour = item.number("default_hour");
    return course;
}

struct BookingWeeks {
    RecordId id;
    // Optional so that NULL stays apart from 0, which would pass as short enough and be skipped.
    std::optional<std::int64_t> weeks;
};

}  // namespace

std::optional<RecordId> schoolYearDB::new_course(const object_course& course)
{
    auto* cursor = check_connection();
    // The function time is tested first: a record with both ids set is stored as one, and its
    // id_subject is not written.
    if (isSet(course.id_ftime))
        return insertBooking(cursor, course, courseTypeFtime);
    if (isSet(course.id_subject))
        return insertBooking(cursor, course, courseTypeSubject);
    return std::nullopt;
}

std::optional<RecordId> schoolYearDB::insertBooking(SqliteConnection* cursor,
                                                    const object_course& course, int course_type)
{
    const auto& table = bookingTable(course_type);
    const bool isFtime = course_type == courseTypeFtime;
    const auto& itemId = isFtime ? course.id_ftime : course.id_subject;
    // The function-time failure has always been reported under the teachers' sender.
    const QString failureSender = isFtime ? QStringLiteral("Lehrkräfte") : sender;
    try {
        auto insert = statement(cursor, table.insertSql);
        insert.bindAll(itemId, course.id_teacher, course.is_changed, course.factor, course.hour,
                       course.weeks);
        const auto id = runReturningId(insert);
        log(sender, messageText(table.inserted, course.id_teacher), LOGGING_TYPES::INFO);
        return id;
    } catch (const std::exception& cause) {
        logFailure(failureSender, messageText(table.insertFailed, itemId.value_or(0)), cause);
        return std::nullopt;
    }
}

bool schoolYearDB::update_course_ftime(const object_course& course)
{
    return updateBooking(course, courseTypeFtime);
}

bool schoolYearDB::update_course_subject(const object_course& course)
{
    return updateBooking(course, courseTypeSubject);
}

bool schoolYearDB::updateBooking(const object_course& course, int course_type)
{
    const auto& table = bookingTable(course_type);
    // The values after the messages stand in the order of the placeholders: factor, hour, weeks,
    // id. The item, the teacher and is_changed keep what the row already holds.
    return runLogged(check_connection(), table.updateSql, sender,
                     messageText(table.updated, course.id_teacher),
                     messageText(table.updateFailed, course.id_teacher), course.factor, course.hour,
                     course.weeks, course.id);
}

std::vector<object_course> schoolYearDB::get_all_ftimes_for_teacher(RecordId teacher_id)
{
    return bookingsForTeacher(teacher_id, courseTypeFtime);
}

std::vector<object_course> schoolYearDB::get_all_subjects_for_teacher(RecordId teacher_id)
{
    return bookingsForTeacher(teacher_id, courseTypeSubject);
}

std::vector<object_course> schoolYearDB::bookingsForTeacher(RecordId teacher_id, int course_type)
{
    const auto& table = bookingTable(course_type);
    auto* cursor = check_connection();
    try {
        auto rows = statement(cursor, table.readForTeacherSql);
        rows.bindAll(teacher_id);
        const auto courses = readAllRows(rows, [course_type](const ResultRow& row) {
            return courseFromJoinedRow(row, course_type);
        });
        log(sender, messageText(table.read, courses.size()), LOGGING_TYPES::INFO);
        return courses;
    } catch (const std::exception& cause) {
        logFailure(sender, QString::fromUtf16(table.readFailed), cause);
        // The same result as for a teacher without bookings; the two differ in the log.
        return {};
    }
}

// Reads the teacher's bookings, then cuts those that run too long. With teacher_weeks 38, bookings
// of 40, 38 and 20 weeks end as 38, 38 and 20; shorter ones are not raised.
bool schoolYearDB::update_all_bookings_after_week_change(RecordId teacher_id,
                                                         std::int64_t teacher_weeks)
{
    auto* cursor = check_connection();
    try {
        // Subjects first, then function times; every lowered booking commits on its own.
        for (int course_type : {courseTypeSubject, courseTypeFtime}) {
            const auto& table = bookingTable(course_type);
            std::vector<BookingWeeks> bookings;
            {
                // The inner block ends this select before the updates below change the same table:
                // SQLite leaves open whether a running select sees rows changed on its own
                // connection.
                auto rows = statement(cursor, table.selectByTeacherSql);
                rows.bindAll(teacher_id);
                bookings = readAllRows(rows, [](const ResultRow& row) {
                    return BookingWeeks{row.wholeNumber("id").value(), row.wholeNumber("weeks")};
                });
            }
            for (const auto& booking : bookings) {
                // Ends the whole check with false: bookings lowered before this one stay lowered,
                // those after it are not looked at, and after a NULL in booking_subjects the
                // function times are not reached.
                if (!booking.weeks)
                    throw SqliteError("booking without weeks");
                if (*booking.weeks <= teacher_weeks)
                    continue;
                auto update = statement(cursor, table.updateWeeksSql);
                update.bindAll(teacher_weeks, booking.id);
                update.run();
            }
        }
        log(sender,
            messageText(u"Es wurden die Wochenanzahlen für die Lehrkraft mit ID {0} gecheckt.",
                        teacher_id),
            LOGGING_TYPES::INFO);
        return true;
    } catch (const std::exception& cause) {
        logFailure(sender,
                   QStringLiteral("Fehler beim Ändern der Wochen in der Datenbank für Unterricht"),
                   cause);
        return false;
    }
}

bool schoolYearDB::delete_course(RecordId course_id, int course_type)
{
    // Tested before a table is picked, since bookingTable would take a 2 for subjects and the
    // delete would hit booking_subjects.
    if (!isKnownCourseType(course_type))
        return false;
    const auto& table = bookingTable(course_type);
    return runLogged(check_connection(), table.deleteByIdSql, sender,
                     messageText(table.deleted, course_id),
                     messageText(table.deleteFailed, course_id), course_id);
}

bool schoolYearDB::delete_course_by_time_id(RecordId time_id, int course_type)
{
    // The type decides what time_id refers to: ftimes and subjects count their ids separately, so
    // 7 may exist in both and mean different items.
    if (!isKnownCourseType(course_type))
        return false;
    const auto& table = bookingTable(course_type);
    return runLogged(check_connection(), table.deleteByItemSql, sender,
                     messageText(table.deletedByItem, time_id),
                     messageText(table.deleteByItemFailed, time_id), time_id);
}

bool schoolYearDB::delete_all_courses_by_teacher_id(RecordId teacher_id)
{
    auto* cursor = check_connection();
    bool allDeleted = true;
    // The second delete runs also when the first failed.
    for (int course_type : {courseTypeFtime, courseTypeSubject}) {
        const auto& table = bookingTable(course_type);
        // &= evaluates its right side even when allDeleted is already false, where && would skip
        // the call. One failed delete makes the result false, although the other may have gone
        // through.
        allDeleted &= runLogged(cursor, table.deleteByTeacherSql, sender,
                                messageText(table.deletedByTeacher, teacher_id),
                                messageText(table.deleteByTeacherFailed, teacher_id), teacher_id);
    }
    return allDeleted;
}

}  // namespace quendix
