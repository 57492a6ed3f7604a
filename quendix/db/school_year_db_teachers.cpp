/*
 * Stores, changes, deletes and reads teachers, and can give all of them new weeks in one go.
 * get_all_teacher fills the shared list allTeachers and returns a copy of it; the writes here go
 * to the database and leave that list alone, so it shows the table as of the last read.
 * change_all_teachers_weeks combines the two: it edits the copy and sends each teacher through
 * update_teacher, whose input check decides whether the record is written.
 */
#include <quendix/db/school_year_db.h>

#include <quendix/db/json_cells.h>
#include <quendix/db/logged_statement.h>
#include <quendix/db/message_text.h>
#include <quendix/db/result_row.h>
#include <quendix/help_objects/checks.h>

#include <utility>

namespace quendix {

namespace {

const QString sender = QStringLiteral("Lehrkräfte");

// A NULL number takes the record's default. A NULL text stays no value, so the check refuses
// that teacher and it is never written back with an empty text in its place.
object_teacher teacherFromRow(const ResultRow& row)
{
    constexpr std::int64_t activeByDefault = 1;
    constexpr double defaultSaldo = 0.0;
    // The texts go in as optionals, without value_or, which is what keeps a NULL recognisable. The
    // active cell counts as true for any number but 0, and a NULL becomes 1 and therefore active.
    return object_teacher(
        row.text("short"), row.text("name"), row.text("surname"), row.weekEntryList("work_time"),
        row.wholeNumber("active").value_or(activeByDefault) != 0, row.wholeNumber("id"),
        row.text("comments"), row.number("saldo").value_or(defaultSaldo), row.text("email"));
}

// Yields 0 for an entry that is no object, has no "weeks" or holds something other than an array
// there: {"weeks":[1,2,3]} counts 3, {"weeks":5} counts 0.
std::size_t weekCount(const WeekEntry& entry)
{
    if (!entry.is_object())
        return 0;
    const auto weeks = entry.find("weeks");
    return weeks != entry.end() && weeks->is_array() ? weeks->size() : 0;
}

// A single entry always takes the new weeks; of several, the first of the longest does,
// and an entry without weeks never.
WeekEntry* entryForNewWeeks(WeekEntryList& entries)
{
    // Returned without looking at its content, so a lone entry may lack "weeks" or not be an
    // object at all; the caller has to check that.
    if (entries.size() == 1)
        return &entries.front();
    WeekEntry* longest = nullptr;
    std::size_t longestCount = 0;
    for (auto& entry : entries) {
        const auto count = weekCount(entry);
        // The strict comparison does two things: of equally long entries the first one wins, and
        // an entry with 0 weeks cannot beat the starting value. Counts of 0, 2, 4, 4 select the
        // third entry; an empty list or only zeros leave the pointer null.
        if (count > longestCount) {
            longest = &entry;
            longestCount = count;
        }
    }
    return longest;
}

}  // namespace

std::optional<RecordId> schoolYearDB::new_teacher(const object_teacher& teacher)
{
    auto* cursor = check_connection();
    // jsonCellText is called inside the try block, so an exception while building the work_time
    // cell is logged like a failed INSERT.
    try {
        auto insert = statement(cursor,
                                "INSERT INTO teacher (name, surname, work_time, active, "
                                "saldo, comments, short, email) VALUES (?,?,?,?,?,?,?,?) "
                                "RETURNING id");
        // The order is that of the column list, in which short and email come last; the
        // constructor call in teacherFromRow starts with short instead.
        insert.bindAll(teacher.name, teacher.surname, jsonCellText(teacher.weeks),
                       teacher.is_active, teacher.saldo, teacher.comments, teacher.short_,
                       teacher.email);
        const auto id = runReturningId(insert);
        log(sender, messageText(u"Neue Lehrkraft {0} in Datenbank eingetragen", teacher.surname),
            LOGGING_TYPES::INFO);
        return id;
    } catch (const std::exception& cause) {
        logFailure(
            sender,
            messageText(u"Konnte Lehrkraft {0} nicht in die Datenbank eintragen", teacher.surname),
            cause);
        return std::nullopt;
    }
}

bool schoolYearDB::update_teacher(const object_teacher& teacher)
{
    // Checked before the database is touched, so a refused teacher leaves its row as it was.
    if (!check_user_input_by_object(teacher))
        return false;
    auto* cursor = check_connection();
    try {
        auto update = statement(cursor,
                                "UPDATE teacher SET name =?, surname =?, work_time =?, "
                                "active =?, saldo =?, comments =?, short =?, email =? "
                                "WHERE id =?");
        // Nine values: the eight columns in the order of new_teacher, then the id for the WHERE
        // clause.
        update.bindAll(teacher.name, teacher.surname, jsonCellText(teacher.weeks),
                       teacher.is_active, teacher.saldo, teacher.comments, teacher.short_,
                       teacher.email, teacher.id);
        update.run();
        log(sender, messageText(u"Lehrkraft {0} in Datenbank aktualisiert", teacher.surname),
            LOGGING_TYPES::INFO);
        return true;
    } catch (const std::exception& cause) {
        logFailure(sender,
                   messageText(u"Lehrkraft {0} konnte nicht in der Datenbank aktualisiert werden",
                               teacher.surname),
                   cause);
        return false;
    }
}

void schoolYearDB::change_all_teachers_weeks(const std::vector<int>& new_weeks)
{
    try {
        auto teachers = get_all_teacher();
        if (!teachers)
            return;
        // Round brackets are intended: with braces, nlohmann's initializer-list constructor could
        // wrap the list in a further array.
        const nlohmann::ordered_json weeks(new_weeks);
        for (auto& teacher : *teachers) {
            // The pointer refers into teacher.weeks, so the assignment changes the record that is
            // written back below. A lone object without "weeks" gains the key here. The is_object
            // test matters because indexing a number or a text by key throws, and the try block
            // surrounds the whole loop, so one such entry would end the run for the teachers after
            // it.
            if (auto* entry = entryForNewWeeks(teacher.weeks); entry && entry->is_object())
                (*entry)["weeks"] = weeks;
            // Written back also when unchanged; a refused or failing teacher is skipped.
            update_teacher(teacher);
        }
    } catch (const std::exception& cause) {
        // The reading and the updates report their own failures; only what broke between
        // them (no memory left) is said here.
        logCause(sender, cause);
    }
}

bool schoolYearDB::delete_teacher(RecordId teacher_id)
{
    // Removes only the row in the teacher table; allTeachers still lists the teacher until the
    // next get_all_teacher.
    return runLogged(
        check_connection(), "DELETE FROM teacher WHERE id =?", sender,
        messageText(u"Lehrkraft mit ID {0} aus der Datenbank gelöscht", teacher_id),
        messageText(u"Lehrkraft mit ID {0} konnte nicht aus der Datenbank gelöscht werden",
                    teacher_id),
        teacher_id);
}

std::optional<std::vector<object_teacher>> schoolYearDB::get_all_teacher()
{
    auto* cursor = check_connection();
    try {
        auto rows = statement(cursor, "SELECT * FROM teacher");
        replaceWithAllRows(rows, teacherFromRow, allTeachers);
        log(sender,
            messageText(u"Es wurden {0} Einträge aus der Datenbank gelesen", allTeachers.size()),
            LOGGING_TYPES::INFO);
        // Copies the shared list, so that edits by a caller such as change_all_teachers_weeks do
        // not reach allTeachers.
        return allTeachers;
    } catch (const std::exception& cause) {
        logFailure(sender, QStringLiteral("Fehler beim Auslesen der Einträge in der Datenbank"),
                   cause);
        return std::nullopt;
    }
}

}  // namespace quendix
