/*
 * Stores, changes, deletes and reads general subjects, classes, subjects and function times, and
 * turns database failures into log entries and plain return values. Most writes hand their SQL,
 * both possible messages and the values to insertLogged or runLogged; the two subject writes that
 * build a JSON cell carry out these steps themselves. Reads go through readAllLogged or
 * readByIdLogged, which pass rows to one of the mappers at the top. Whatever depends on an entry
 * is dealt with before the entry itself is deleted, and a failure there stops the deletion.
 */
#include <quendix/db/school_year_db.h>

#include <quendix/db/json_cells.h>
#include <quendix/db/logged_statement.h>
#include <quendix/db/message_text.h>
#include <quendix/db/result_row.h>

#include <utility>

namespace quendix {

namespace {

const QString generalSubjectSender = QStringLiteral("Fach");
const QString classSender = QStringLiteral("Klasse");
const QString subjectSender = QStringLiteral("Unterricht");
const QString ftimeSender = QStringLiteral("F-Zeiten");

const QString readAllFailed = QStringLiteral("Fehler beim Auslesen der Einträge in der Datenbank");

QString readAllSucceeded(std::size_t count)
{
    // The count replaces {0}, so 12 records give "Es wurden 12 Einträge aus der Datenbank
    // gelesen"; an empty table is logged the same way with 0.
    return messageText(u"Es wurden {0} Einträge aus der Datenbank gelesen", count);
}

// A NULL number reads as the void record's value (0.0, or -1 for no general subject and no
// subject type), a NULL whole number otherwise as 0; a NULL text as the empty text.
constexpr std::int64_t nullWholeNumber = 0;
constexpr double nullNumber = 0.0;
constexpr std::int64_t noReference = -1;

general_subject generalSubjectFromRow(const ResultRow& row)
{
    // The id is passed on as the optional that the row returns, so a missing id stays missing;
    // classFromRow, in contrast, turns it into 0.
    return general_subject(row.wholeNumber("id"), row.text("name").value_or(QString()));
}

object_class classFromRow(const ResultRow& row)
{
    return object_class(row.wholeNumber("id").value_or(nullWholeNumber),
                        row.text("name").value_or(QString()),
                        row.wholeNumber("id_class_year").value_or(nullWholeNumber));
}

object_subject subjectFromRow(const ResultRow& row)
{
    // The arguments are positional, and several neighbours share a type, so a swapped pair would
    // still compile. id_class_years is the cell that new_subject and update_subject write with
    // jsonCellText. A NULL id_subject_name becomes -1, the same value that
    // delete_general_subject_from_subject writes, so both cases read as no general subject.
    return object_subject(
        row.wholeNumber("id"), row.text("name").value_or(QString()),
        row.text("short").value_or(QString()), row.number("default_factor").value_or(nullNumber),
        row.number("default_hour").value_or(nullNumber), row.wholeNumberList("id_class_years"),
        row.wholeNumber("id_subject_name").value_or(noReference),
        row.wholeNumber("subject_type").value_or(noReference));
}

object_ftime ftimeFromRow(const ResultRow& row)
{
    // A NULL factor or default_hour counts as 0.0, so a half-filled row still yields a record
    // instead of failing the whole read.
    return object_ftime(row.wholeNumber("id"), row.text("name").value_or(QString()),
                        row.number("factor").value_or(nullNumber),
                        row.number("default_hour").value_or(nullNumber));
}

}  // namespace

// Runs a query without parameters and maps its rows. A successful read gives a filled optional,
// even if it holds no records; an empty optional means that an exception was caught and logged.
// The return type is deduced, so this definition has to stand above the getters that call it, and
// both return statements must name the same optional type.
template <class Mapper>
auto schoolYearDB::readAllLogged(std::string_view sql, const QString& sender, Mapper map)
{
    // Fetched outside the try block, so an exception thrown by the connection check itself would
    // reach the caller and not be logged as a failed read.
    auto* cursor = check_connection();
    using Records = std::vector<MappedRecord<Mapper>>;
    try {
        auto rows = statement(cursor, sql);
        auto records = readAllRows(rows, map);
        // The size has to be taken before the next line moves the records out.
        log(sender, readAllSucceeded(records.size()), LOGGING_TYPES::INFO);
        return std::optional<Records>(std::move(records));
    } catch (const std::exception& cause) {
        logFailure(sender, readAllFailed, cause);
        return std::optional<Records>();
    }
}

// Binds the id as the only parameter and maps the first row found. Unlike readAllLogged it writes
// no log entry on success, since single lookups say something only when they fail. The caller
// builds the failure text beforehand because only the caller knows what kind of entry is being
// read.
template <class Mapper>
auto schoolYearDB::readByIdLogged(std::string_view sql, RecordId id, const QString& sender,
                                  const QString& failure, Mapper map)
{
    auto* cursor = check_connection();
    using Record = std::optional<MappedRecord<Mapper>>;
    try {
        auto rows = statement(cursor, sql);
        rows.bindAll(id);
        return Record(readFirstRow(rows, map));
    } catch (const std::exception& cause) {
        logFailure(sender, failure, cause);
        return Record();
    }
}

// General subjects

std::optional<RecordId> schoolYearDB::new_general_subject(const QString& name)
{
    // RETURNING id makes the INSERT itself yield the new key, so no second query is needed. The
    // last argument is the value for the question mark; the arguments before it are the sender and
    // the messages for success and failure.
    return insertLogged(
        check_connection(), "INSERT INTO general_subjects (name) VALUES (?) RETURNING id",
        generalSubjectSender, messageText(u"Neues Fach {0} in Datenbank eingetragen", name),
        messageText(u"Konnte Fach {0} nicht in die Datenbank eintragen", name), name);
}

bool schoolYearDB::update_general_subject(const general_subject& subject)
{
    // The values after the two messages fill the question marks from left to right: first the new
    // name, then the id that selects the row.
    return runLogged(
        check_connection(), "UPDATE general_subjects SET name =? WHERE id =?", generalSubjectSender,
        messageText(u"Fach {0} in Datenbank aktualisiert", subject.name),
        messageText(u"Fach {0} konnte nicht in der Datenbank aktualisiert werden", subject.name),
        subject.name, subject.id);
}

bool schoolYearDB::delete_general_subject(RecordId subject_id)
{
    auto* cursor = check_connection();
    // Subjects are detached first, so that none is left pointing to a deleted general subject.
    // Deleting id 7 sets id_subject_name from 7 to -1 in the subjects concerned and then removes
    // row 7; if the first step fails, row 7 stays.
    if (!delete_general_subject_from_subject(subject_id))
        return false;
    return runLogged(
        cursor, "DELETE FROM general_subjects WHERE id =?", generalSubjectSender,
        messageText(u"Fach mit ID {0} aus der Datenbank gelöscht", subject_id),
        messageText(u"Fach mit ID {0} konnte nicht aus der Datenbank gelöscht werden", subject_id),
        subject_id);
}

std::optional<std::vector<general_subject>> schoolYearDB::get_all_general_subjects()
{
    // The optional is passed on unchanged, so a caller can tell a failed read from an empty table.
    return readAllLogged("SELECT * FROM general_subjects", generalSubjectSender,
                         generalSubjectFromRow);
}

// Classes; the messages name a class by year and name without a blank (5a).

std::optional<RecordId> schoolYearDB::new_class(const QString& name, std::int64_t year)
{
    // The values follow the column list, year before name, and not the order of the parameters.
    // new_class("a", 5) binds 5 and then "a", and the message names the class 5a.
    return insertLogged(
        check_connection(), "INSERT INTO classes (id_class_year, name) VALUES (?, ?) RETURNING id",
        classSender, messageText(u"Neue Klasse {0}{1} in Datenbank eingetragen", year, name),
        messageText(u"Konnte Klasse {0}{1} nicht in die Datenbank eintragen", year, name), year,
        name);
}

bool schoolYearDB::update_class(const object_class& schoolClass)
{
    const auto& c = schoolClass;
    // Here the name comes before the year, the reverse of the INSERT in new_class; the id comes
    // last because its question mark stands in the WHERE clause.
    return runLogged(check_connection(), "UPDATE classes SET name =?, id_class_year =? WHERE id =?",
                     classSender,
                     messageText(u"Klasse {0}{1} in Datenbank aktualisiert", c.year, c.name),
                     messageText(u"Klasse {0}{1} konnte nicht in der Datenbank aktualisiert werden",
                                 c.year, c.name),
                     c.name, c.year, c.id);
}

bool schoolYearDB::delete_class(RecordId class_id)
{
    return runLogged(
        check_connection(), "DELETE FROM classes WHERE id =?", classSender,
        messageText(u"Klasse mit ID {0} aus der Datenbank gelöscht", class_id),
        messageText(u"Klasse mit ID {0} konnte nicht aus der Datenbank gelöscht werden", class_id),
        class_id);
}

std::optional<std::vector<object_class>> schoolYearDB::get_all_classes()
{
    // As with the general subjects, an empty optional reports a failed read and an empty list a
    // table without classes.
    return readAllLogged("SELECT * FROM classes", classSender, classFromRow);
}

// Subjects

std::optional<RecordId> schoolYearDB::new_subject(const object_subject& subject)
{
    auto* cursor = check_connection();
    // The steps are written out here because of the JSON cell: jsonCellText runs inside the try
    // block, so an exception from it ends as a logged failure and an empty result. As an argument
    // to insertLogged it would be evaluated before that function is even entered.
    try {
        auto insert = statement(cursor,
                                "INSERT INTO subjects (name, short, default_factor, "
                                "default_hour, id_subject_name, id_class_years, "
                                "subject_type) VALUES (?,?,?,?,?,?,?) RETURNING id");
        // Seven values for seven question marks, in the order of the column list: the general
        // subject comes before the class years, and the type comes last.
        insert.bindAll(subject.name, subject.short_, subject.factor, subject.default_hour,
                       subject.general_subject, jsonCellText(subject.class_years), subject.type);
        // The INSERT runs here, so the success message below is reached only once an id has been
        // returned.
        const auto id = runReturningId(insert);
        log(subjectSender,
            messageText(u"Neuer Unterricht {0} in Datenbank eingetragen", subject.name),
            LOGGING_TYPES::INFO);
        return id;
    } catch (const std::exception& cause) {
        logFailure(
            subjectSender,
            messageText(u"Konnte Unterricht {0} nicht in die Datenbank eintragen", subject.name),
            cause);
        return std::nullopt;
    }
}

bool schoolYearDB::update_subject(const object_subject& subject)
{
    auto* cursor = check_connection();
    try {
        // The same columns in the same order as in new_subject, plus the id for the WHERE clause
        // as the eighth value. A column added to one of the two statements belongs in the other
        // and in subjectFromRow as well.
        auto update = statement(cursor,
                                "UPDATE subjects SET name=?, short=?, default_factor=?, "
                                "default_hour=?, id_subject_name=?, id_class_years=?, "
                                "subject_type=? WHERE id =?");
        update.bindAll(subject.name, subject.short_, subject.factor, subject.default_hour,
                       subject.general_subject, jsonCellText(subject.class_years), subject.type,
                       subject.id);
        update.run();
        log(subjectSender, messageText(u"Unterricht {0} in Datenbank aktualisiert", subject.name),
            LOGGING_TYPES::INFO);
        // True means that the statement ran without an exception. SQLite does not treat an UPDATE
        // that matches no row as an error, so an unknown id also ends here.
        return true;
    } catch (const std::exception& cause) {
        logFailure(subjectSender,
                   messageText(u"Konnte Unterricht {0} nicht in der Datenbank aktualisiert werden",
                               subject.name),
                   cause);
        return false;
    }
}

bool schoolYearDB::delete_general_subject_from_subject(RecordId general_subject_id)
{
    // Must equal noReference, the value subjectFromRow uses for a NULL reference, so that detached
    // subjects and those that never had a general subject look alike.
    constexpr std::int64_t noGeneralSubject = -1;
    // The same column is both set and searched, so the order of the two values matters: first the
    // new -1, then the id being replaced. Swapped, the call would attach every subject without a
    // general subject to this id.
    return runLogged(
        check_connection(), "UPDATE subjects SET id_subject_name=? WHERE id_subject_name=?",
        subjectSender,
        messageText(u"Unterricht mit Fach ID {0} in Datenbank aktualisiert", general_subject_id),
        messageText(u"Konnte Unterricht mit Fach ID {0} nicht in der Datenbank "
                    u"aktualisiert werden",
                    general_subject_id),
        noGeneralSubject, general_subject_id);
}

bool schoolYearDB::delete_subject(RecordId subject_id)
{
    auto* cursor = check_connection();
    // The dependent courses go first, and if that fails the subject stays. The type constant has
    // to accompany the id because subjects and function times are numbered in separate tables, so
    // an id such as 3 can occur in both.
    if (!delete_course_by_time_id(subject_id, courseTypeSubject))
        return false;
    return runLogged(
        cursor, "DELETE FROM subjects WHERE id =?", subjectSender,
        messageText(u"Unterricht mit ID {0} aus der Datenbank gelöscht", subject_id),
        messageText(u"Unterricht mit ID {0} konnte nicht aus der Datenbank gelöscht werden",
                    subject_id),
        subject_id);
}

std::optional<object_subject> schoolYearDB::get_subject_by_id(RecordId subject_id)
{
    // Takes every column, since subjectFromRow looks them up by name; the order of the columns in
    // the table does not matter.
    return readByIdLogged(
        "SELECT * FROM subjects WHERE id =?", subject_id, subjectSender,
        messageText(u"Unterricht mit ID {0} konnte nicht aus der Datenbank gelesen werden",
                    subject_id),
        subjectFromRow);
}

std::vector<object_subject> schoolYearDB::get_all_subjects()
{
    // A failed read is flattened to an empty list, so callers cannot tell it from an empty table;
    // only the log shows the difference.
    return readAllLogged("SELECT * FROM subjects", subjectSender, subjectFromRow)
        .value_or(std::vector<object_subject>());
}

// Function times

std::optional<RecordId> schoolYearDB::new_ftime(const object_ftime& ftime)
{
    // The record's own id plays no part in the INSERT; the caller receives the new one as the
    // result and has to store it if the record is to be updated later.
    return insertLogged(
        check_connection(),
        "INSERT INTO ftimes (name, factor, default_hour) VALUES (?,?,?) RETURNING id", ftimeSender,
        messageText(u"Neue F-Zeit {0} in Datenbank eingetragen", ftime.name),
        messageText(u"Konnte F-Zeit {0} nicht in die Datenbank eintragen", ftime.name), ftime.name,
        ftime.factor, ftime.default_hour);
}

bool schoolYearDB::update_ftime(const object_ftime& ftime)
{
    // Overwrites all three columns, so the caller must pass a complete record and not just the
    // changed field.
    return runLogged(
        check_connection(), "UPDATE ftimes SET name=?, factor=?, default_hour=? WHERE id =?",
        ftimeSender, messageText(u"F-Zeit {0} in Datenbank aktualisiert", ftime.name),
        messageText(u"Konnte F-Zeit {0} nicht in der Datenbank aktualisiert werden", ftime.name),
        ftime.name, ftime.factor, ftime.default_hour, ftime.id);
}

bool schoolYearDB::delete_ftime(RecordId ftime_id)
{
    auto* cursor = check_connection();
    // Same order as in delete_subject, but with courseTypeFtime, so that courses of a subject that
    // happens to have the same id are not addressed.
    if (!delete_course_by_time_id(ftime_id, courseTypeFtime))
        return false;
    return runLogged(
        cursor, "DELETE FROM ftimes WHERE id =?", ftimeSender,
        messageText(u"F-Zeit mit ID {0} aus der Datenbank gelöscht", ftime_id),
        messageText(u"F-Zeit mit ID {0} konnte nicht aus der Datenbank gelöscht werden", ftime_id),
        ftime_id);
}

std::optional<object_ftime> schoolYearDB::get_ftime_by_id(RecordId ftime_id)
{
    return readByIdLogged(
        "SELECT * FROM ftimes WHERE id =?", ftime_id, ftimeSender,
        messageText(u"Fehler beim Auslesen des Eintrags mit ID {0} in der Datenbank", ftime_id),
        ftimeFromRow);
}

std::vector<object_ftime> schoolYearDB::get_all_ftimes()
{
    // As in get_all_subjects, a failed read comes back as an empty list.
    return readAllLogged("SELECT * FROM ftimes", ftimeSender, ftimeFromRow)
        .value_or(std::vector<object_ftime>());
}

}  // namespace quendix
