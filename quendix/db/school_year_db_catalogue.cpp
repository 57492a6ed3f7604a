#include <quendix/db/school_year_db.h>

#include <quendix/db/json_cells.h>
#include <quendix/db/message_text.h>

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
    return messageText(u"Es wurden {0} Einträge aus der Datenbank gelesen", count);
}

general_subject generalSubjectFromRow(const SqliteStatement& row)
{
    return general_subject(row.columnInt64(0), row.columnText(1));
}

object_class classFromRow(const SqliteStatement& row)
{
    return object_class(row.columnInt64(0), row.columnText(2), row.columnInt64(1));
}

object_subject subjectFromRow(const SqliteStatement& row)
{
    return object_subject(row.columnInt64(0), row.columnText(1), row.columnText(2),
                          row.columnDouble(3), row.columnDouble(4), wholeNumberListCell(row, 6),
                          row.columnInt64(5), row.columnInt64(7));
}

object_ftime ftimeFromRow(const SqliteStatement& row)
{
    return object_ftime(row.columnInt64(0), row.columnText(1), row.columnDouble(2),
                        row.columnDouble(3));
}

template <class FromRow>
auto allRows(SqliteStatement& rows, FromRow fromRow)
{
    std::vector<decltype(fromRow(rows))> records;
    while (rows.step())
        records.push_back(fromRow(rows));
    return records;
}

}  // namespace

// General subjects

std::optional<RecordId> schoolYearDB::new_general_subject(const QString& name)
{
    return insertLogged(check_connection(), "INSERT INTO general_subjects (name) VALUES (?) RETURNING id",
                        generalSubjectSender,
                        messageText(u"Neues Fach {0} in Datenbank eingetragen", name),
                        messageText(u"Konnte Fach {0} nicht in die Datenbank eintragen", name), name);
}

bool schoolYearDB::update_general_subject(const general_subject& subject)
{
    return runLogged(check_connection(), "UPDATE general_subjects SET name =? WHERE id =?",
                     generalSubjectSender,
                     messageText(u"Fach {0} in Datenbank aktualisiert", subject.name),
                     messageText(u"Fach {0} konnte nicht in der Datenbank aktualisiert werden",
                                 subject.name),
                     subject.name, subject.id);
}

bool schoolYearDB::delete_general_subject(RecordId subject_id)
{
    auto* cursor = check_connection();
    if (!delete_general_subject_from_subject(subject_id))
        return false;
    return runLogged(cursor, "DELETE FROM general_subjects WHERE id =?", generalSubjectSender,
                     messageText(u"Fach mit ID {0} aus der Datenbank gelöscht", subject_id),
                     messageText(u"Fach mit ID {0} konnte nicht aus der Datenbank gelöscht werden",
                                 subject_id),
                     subject_id);
}

std::optional<std::vector<general_subject>> schoolYearDB::get_all_general_subjects()
{
    auto* cursor = check_connection();
    try {
        auto rows = statement(cursor, "SELECT * FROM general_subjects");
        auto subjects = allRows(rows, generalSubjectFromRow);
        log(generalSubjectSender, readAllSucceeded(subjects.size()), LOGGING_TYPES::INFO);
        return subjects;
    } catch (...) {
        log(generalSubjectSender, readAllFailed, LOGGING_TYPES::ERROR);
        return std::nullopt;
    }
}

// Classes; the messages name a class by year and name without a blank (5a).

std::optional<RecordId> schoolYearDB::new_class(const QString& name, std::int64_t year)
{
    return insertLogged(check_connection(),
                        "INSERT INTO classes (id_class_year, name) VALUES (?, ?) RETURNING id",
                        classSender,
                        messageText(u"Neue Klasse {0}{1} in Datenbank eingetragen", year, name),
                        messageText(u"Konnte Klasse {0}{1} nicht in die Datenbank eintragen", year, name),
                        year, name);
}

bool schoolYearDB::update_class(const object_class& schoolClass)
{
    const auto& c = schoolClass;
    return runLogged(check_connection(), "UPDATE classes SET name =?, id_class_year =? WHERE id =?",
                     classSender,
                     messageText(u"Klasse {0}{1} in Datenbank aktualisiert", c.year, c.name),
                     messageText(u"Klasse {0}{1} konnte nicht in der Datenbank aktualisiert werden",
                                 c.year, c.name),
                     c.name, c.year, c.id);
}

bool schoolYearDB::delete_class(RecordId class_id)
{
    return runLogged(check_connection(), "DELETE FROM classes WHERE id =?", classSender,
                     messageText(u"Klasse mit ID {0} aus der Datenbank gelöscht", class_id),
                     messageText(u"Klasse mit ID {0} konnte nicht aus der Datenbank gelöscht werden",
                                 class_id),
                     class_id);
}

std::optional<std::vector<object_class>> schoolYearDB::get_all_classes()
{
    auto* cursor = check_connection();
    try {
        auto rows = statement(cursor, "SELECT * FROM classes");
        auto classes = allRows(rows, classFromRow);
        log(classSender, readAllSucceeded(classes.size()), LOGGING_TYPES::INFO);
        return classes;
    } catch (...) {
        log(classSender, readAllFailed, LOGGING_TYPES::ERROR);
        return std::nullopt;
    }
}

// Subjects

std::optional<RecordId> schoolYearDB::new_subject(const object_subject& subject)
{
    auto* cursor = check_connection();
    try {
        auto insert = statement(cursor, "INSERT INTO subjects (name, short, default_factor, "
                                        "default_hour, id_subject_name, id_class_years, "
                                        "subject_type) VALUES (?,?,?,?,?,?,?) RETURNING id");
        insert.bindAll(subject.name, subject.short_, subject.factor, subject.default_hour,
                       subject.general_subject, jsonCellText(subject.class_years), subject.type);
        const auto id = runReturningId(insert);
        log(subjectSender, messageText(u"Neuer Unterricht {0} in Datenbank eingetragen", subject.name),
            LOGGING_TYPES::INFO);
        return id;
    } catch (...) {
        log(subjectSender,
            messageText(u"Konnte Unterricht {0} nicht in die Datenbank eintragen", subject.name),
            LOGGING_TYPES::ERROR);
        return std::nullopt;
    }
}

bool schoolYearDB::update_subject(const object_subject& subject)
{
    auto* cursor = check_connection();
    try {
        auto update = statement(cursor, "UPDATE subjects SET name=?, short=?, default_factor=?, "
                                        "default_hour=?, id_subject_name=?, id_class_years=?, "
                                        "subject_type=? WHERE id =?");
        update.bindAll(subject.name, subject.short_, subject.factor, subject.default_hour,
                       subject.general_subject, jsonCellText(subject.class_years), subject.type,
                       subject.id);
        update.run();
        log(subjectSender, messageText(u"Unterricht {0} in Datenbank aktualisiert", subject.name),
            LOGGING_TYPES::INFO);
        return true;
    } catch (...) {
        log(subjectSender,
            messageText(u"Konnte Unterricht {0} nicht in der Datenbank aktualisiert werden",
                        subject.name),
            LOGGING_TYPES::ERROR);
        return false;
    }
}

bool schoolYearDB::delete_general_subject_from_subject(RecordId general_subject_id)
{
    constexpr std::int64_t noGeneralSubject = -1;
    return runLogged(check_connection(), "UPDATE subjects SET id_subject_name=? WHERE id_subject_name=?",
                     subjectSender,
                     messageText(u"Unterricht mit Fach ID {0} in Datenbank aktualisiert",
                                 general_subject_id),
                     messageText(u"Konnte Unterricht mit Fach ID {0} nicht in der Datenbank "
                                 u"aktualisiert werden",
                                 general_subject_id),
                     noGeneralSubject, general_subject_id);
}

bool schoolYearDB::delete_subject(RecordId subject_id)
{
    auto* cursor = check_connection();
    if (!delete_course_by_time_id(subject_id, courseTypeSubject))
        return false;
    return runLogged(cursor, "DELETE FROM subjects WHERE id =?", subjectSender,
                     messageText(u"Unterricht mit ID {0} aus der Datenbank gelöscht", subject_id),
                     messageText(u"Unterricht mit ID {0} konnte nicht aus der Datenbank gelöscht werden",
                                 subject_id),
                     subject_id);
}

std::optional<object_subject> schoolYearDB::get_subject_by_id(RecordId subject_id)
{
    auto* cursor = check_connection();
    try {
        auto rows = statement(cursor, "SELECT * FROM subjects WHERE id =?");
        rows.bindAll(subject_id);
        if (!rows.step())
            return std::nullopt;
        return subjectFromRow(rows);
    } catch (...) {
        log(subjectSender,
            messageText(u"Unterricht mit ID {0} konnte nicht aus der Datenbank gelesen werden",
                        subject_id),
            LOGGING_TYPES::ERROR);
        return std::nullopt;
    }
}

std::vector<object_subject> schoolYearDB::get_all_subjects()
{
    auto* cursor = check_connection();
    try {
        auto rows = statement(cursor, "SELECT * FROM subjects");
        auto subjects = allRows(rows, subjectFromRow);
        log(subjectSender, readAllSucceeded(subjects.size()), LOGGING_TYPES::INFO);
        return subjects;
    } catch (...) {
        log(subjectSender, readAllFailed, LOGGING_TYPES::ERROR);
        return {};
    }
}

// Function times

std::optional<RecordId> schoolYearDB::new_ftime(const object_ftime& ftime)
{
    return insertLogged(check_connection(),
                        "INSERT INTO ftimes (name, factor, default_hour) VALUES (?,?,?) RETURNING id",
                        ftimeSender, messageText(u"Neue F-Zeit {0} in Datenbank eingetragen", ftime.name),
                        messageText(u"Konnte F-Zeit {0} nicht in die Datenbank eintragen", ftime.name),
                        ftime.name, ftime.factor, ftime.default_hour);
}

bool schoolYearDB::update_ftime(const object_ftime& ftime)
{
    return runLogged(check_connection(), "UPDATE ftimes SET name=?, factor=?, default_hour=? WHERE id =?",
                     ftimeSender, messageText(u"F-Zeit {0} in Datenbank aktualisiert", ftime.name),
                     messageText(u"Konnte F-Zeit {0} nicht in der Datenbank aktualisiert werden",
                                 ftime.name),
                     ftime.name, ftime.factor, ftime.default_hour, ftime.id);
}

bool schoolYearDB::delete_ftime(RecordId ftime_id)
{
    auto* cursor = check_connection();
    if (!delete_course_by_time_id(ftime_id, courseTypeFtime))
        return false;
    return runLogged(cursor, "DELETE FROM ftimes WHERE id =?", ftimeSender,
                     messageText(u"F-Zeit mit ID {0} aus der Datenbank gelöscht", ftime_id),
                     messageText(u"F-Zeit mit ID {0} konnte nicht aus der Datenbank gelöscht werden",
                                 ftime_id),
                     ftime_id);
}

std::optional<object_ftime> schoolYearDB::get_ftime_by_id(RecordId ftime_id)
{
    auto* cursor = check_connection();
    try {
        auto rows = statement(cursor, "SELECT * FROM ftimes WHERE id =?");
        rows.bindAll(ftime_id);
        if (!rows.step())
            return std::nullopt;
        return ftimeFromRow(rows);
    } catch (...) {
        log(ftimeSender,
            messageText(u"Fehler beim Auslesen des Eintrags mit ID {0} in der Datenbank", ftime_id),
            LOGGING_TYPES::ERROR);
        return std::nullopt;
    }
}

std::vector<object_ftime> schoolYearDB::get_all_ftimes()
{
    auto* cursor = check_connection();
    try {
        auto rows = statement(cursor, "SELECT * FROM ftimes");
        auto ftimes = allRows(rows, ftimeFromRow);
        log(ftimeSender, readAllSucceeded(ftimes.size()), LOGGING_TYPES::INFO);
        return ftimes;
    } catch (...) {
        log(ftimeSender, readAllFailed, LOGGING_TYPES::ERROR);
        return {};
    }
}

}  // namespace quendix
