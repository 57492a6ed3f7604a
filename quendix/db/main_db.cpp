/*
 * Keeps the table `object` and an in-memory list of its rows in step. Construction connects,
 * creates the table and fills the list; get_all_objects then answers from that list alone. A
 * change runs as one logged statement and, if it succeeded, the whole table is read again, so the
 * list takes on the order and values that the database holds.
 */
#include <quendix/db/main_db.h>

#include <quendix/db/json_cells.h>
#include <quendix/db/logged_statement.h>
#include <quendix/db/message_text.h>
#include <quendix/db/result_row.h>
#include <quendix/db/school_year_db.h>

#include <utility>

namespace quendix {

namespace {

const QString sender = QStringLiteral("Database");

// An existing table is left as it is, whatever its columns. The primary key makes an insert with a
// duplicate id fail. The statements below never write `infos`: a new row has NULL there and an
// update keeps what it finds.
constexpr std::string_view createTableSql =
    "CREATE TABLE IF NOT EXISTS object (id TEXT PRIMARY KEY, name TEXT, object INTEGER, "
    "school_weeks BLOB, halfyear INTEGER, g8 INTEGER, infos BLOB)";

// A NULL whole number reads as 0; for the year that keeps the list in the order of the
// query, where NULL sorts below every year. A year that is no number stays its text.
object_school_year schoolYearFromRow(const ResultRow& row)
{
    constexpr std::int64_t nullWholeNumber = 0;
    return object_school_year(
        row.text("id").value_or(QString()), row.text("name").value_or(QString()),
        row.wholeNumberOrText("object").value_or(nullWholeNumber),
        row.wholeNumberList("school_weeks"), row.wholeNumber("halfyear").value_or(nullWholeNumber),
        row.wholeNumber("g8").value_or(nullWholeNumber));
}

}  // namespace

mainDB::mainDB(QString db_path, LogSink* log_object, std::chrono::milliseconds busyTimeout)
    : Database(std::move(db_path), log_object, busyTimeout)
{
    // The order matters: the table must exist before it is read. The results are ignored because
    // each step checks the connection itself; after a failed connect the other two log their
    // failure and return false.
    connect_db();
    create_tables();
    get_all_objects_from_db();
}

std::vector<object_school_year> mainDB::get_all_objects() const
{
    // A copy, so a later reload does not change what the caller holds.
    return all_objects;
}

bool mainDB::create_tables()
{
    auto* cursor = check_connection();
    try {
        statement(cursor, createTableSql).run();
        log(sender, messageText(u"Table object in {0} erstellt", dbpath()), LOGGING_TYPES::DEBUG);
        return true;
    } catch (const std::exception& cause) {
        logFailure(sender, messageText(u"Fehler beim Erstellen von Table object in {0}", dbpath()),
                   cause);
        return false;
    }
}

bool mainDB::get_all_objects_from_db()
{
    auto* cursor = check_connection();
    try {
        // SQLite sorts text above numbers, so in descending order years kept as text come first,
        // then for example 2025 before 2024, and NULL last.
        auto rows = statement(cursor, "SELECT * FROM object ORDER BY object DESC");
        replaceWithAllRows(rows, schoolYearFromRow, all_objects);
        log(sender,
            messageText(u"Es wurden {0} Schuljahre aus der Datenbank gelesen", all_objects.size()),
            LOGGING_TYPES::INFO);
        return true;
    } catch (const std::exception& cause) {
        logFailure(sender, messageText(u"Fehler beim Auslesen der Schuljahre in {0}", dbpath()),
                   cause);
        return false;
    }
}

bool mainDB::insert_new_object(const object_school_year& schoolyearobject)
{
    const auto& s = schoolyearobject;
    return insert_new_object(s.id, s.name, s.year, s.school_weeks, s.halfyear, s.g8);
}

bool mainDB::update_object(const object_school_year& schoolyearobject)
{
    const auto& s = schoolyearobject;
    return update_object(s.id, s.name, s.year, s.school_weeks, s.halfyear, s.g8);
}

bool mainDB::insert_new_object(const QString& id, const QString& name, const SchoolYearValue& year,
                               const std::vector<int>& school_weeks, std::int64_t halfyear,
                               std::int64_t g8)
{
    // Checked before any SQL runs, since the id also names the school year's own database file.
    if (!isPlainSchoolYearId(id)) {
        log(sender,
            messageText(u"Ungültige Schuljahres-ID {0}: Schuljahr nicht angelegt", quotedText(id)),
            LOGGING_TYPES::ERROR);
        return false;
    }
    // "ein neues Schuljahre" as the planning program's log has always read it.
    if (!runLogged(check_connection(),
                   "INSERT INTO object (id, name, object, school_weeks, halfyear, g8) "
                   "VALUES (?,?,?,?,?,?)",
                   sender, messageText(u"Es wurden ein neues Schuljahre mit ID {0} angelegt", id),
                   messageText(u"Fehler beim Erstellen des Schuljahres mit ID {0}", id), id, name,
                   year, jsonCellText(school_weeks), halfyear, g8))
        return false;
    // The row is committed by now, so a failed reload is logged but does not turn the result into
    // false.
    get_all_objects_from_db();
    return true;
}

bool mainDB::update_object(const QString& id, const QString& name, const SchoolYearValue& year,
                           const std::vector<int>& school_weeks, std::int64_t halfyear,
                           std::int64_t g8)
{
    // Values bind in the order of the placeholders, so the id comes last, for the WHERE. An id
    // without a row changes nothing and still counts as success.
    if (!runLogged(check_connection(),
                   "UPDATE object SET name =?, object =?, school_weeks =?, halfyear =?, g8 =? "
                   "WHERE id =?",
                   sender, messageText(u"Es wurden das Schuljahre mit ID {0} aktualisiert", id),
                   messageText(u"Fehler beim Aktualisieren des Schuljahres mit ID {0}", id), name,
                   year, jsonCellText(school_weeks), halfyear, g8, id))
        return false;
    get_all_objects_from_db();
    return true;
}

bool mainDB::delete_object(const QString& delete_id)
{
    // Removes the registry row only; the school year's own database file is not touched here.
    if (!runLogged(check_connection(), "DELETE FROM object WHERE id =?", sender,
                   messageText(u"Es wurden das Schuljahre mit ID {0} gelöscht", delete_id),
                   messageText(u"Fehler beim Löschen des Schuljahres mit ID {0}", delete_id),
                   delete_id))
        return false;
    get_all_objects_from_db();
    return true;
}

}  // namespace quendix
