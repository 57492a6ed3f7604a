#include <quendix/db/school_year_db.h>

#include <quendix/db/main_db.h>
#include <quendix/db/message_text.h>
#include <quendix/db/sqlite_statement.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace quendix {

namespace {

const QString sender = QStringLiteral("Database");

struct TableDefinition {
    std::string_view createSql;
    const char16_t* createdMessage;
};

// In creation order. The last message reads "booking_booking_subjects", as the planning
// program's log has always shown it. The statements create only what is missing, and every
// opening logs all seven lines all the same: "erstellt" says the table is there.
constexpr std::array<TableDefinition, 7> tables{{
    {"CREATE TABLE IF NOT EXISTS teacher (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
     "surname TEXT, short TEXT, active INTEGER, work_time BLOB, comments BLOB, saldo BLOB, "
     "email TEXT, infos BLOB)",
     u"Table teacher in {0} erstellt"},
    {"CREATE TABLE IF NOT EXISTS ftimes (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
     "factor REAL, default_hour REAL, infos BLOB)",
     u"Table ftimes in {0} erstellt"},
    {"CREATE TABLE IF NOT EXISTS general_subjects (id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "name TEXT, infos BLOB)",
     u"Table general_subjects in {0} erstellt"},
    {"CREATE TABLE IF NOT EXISTS subjects (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
     "short Text, default_factor REAL, default_hour REAL, id_subject_name INTEGER, "
     "id_class_years BLOB, subject_type INTEGER, infos BLOB)",
     u"Table subjects in {0} erstellt"},
    {"CREATE TABLE IF NOT EXISTS classes (id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "id_class_year INTEGER, name TEXT, infos BLOB)",
     u"Table classes in {0} erstellt"},
    {"CREATE TABLE IF NOT EXISTS booking_ftimes (id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "id_ftime INTEGER, id_teacher INTEGER, is_changed INTEGER, factor REAL, hour REAL, "
     "weeks INTEGER, infos BLOB)",
     u"Table booking_ftimes in {0} erstellt"},
    {"CREATE TABLE IF NOT EXISTS booking_subjects (id INTEGER PRIMARY KEY AUTOINCREMENT, "
     "id_subject INTEGER, id_teacher INTEGER, is_changed INTEGER, factor REAL, hour REAL, "
     "weeks INTEGER, infos BLOB)",
     u"Table booking_booking_subjects in {0} erstellt"},
}};

QString schoolYearFile(const QString& id)
{
    return QStringLiteral("dbs/") + id + QStringLiteral(".sql");
}

}  // namespace

bool isFileNameCharacter(QChar c)
{
    return c.unicode() >= 0x20 && c.unicode() != 0x7F && !QStringView(u"<>:\"/\\|?*").contains(c);
}

// CON, PRN, AUX, NUL, COM0-9 and LPT0-9 (Windows also counts the superscript digits 1-3),
// whatever follows the first dot, and blanks before it, which Windows ignores.
bool isWindowsDeviceName(const QString& name)
{
    QString stem = name.section(u'.', 0, 0);
    while (stem.endsWith(u' '))
        stem.chop(1);
    stem = stem.toUpper();
    if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL")
        return true;
    if (stem.size() != 4 || !(stem.startsWith(u"COM") || stem.startsWith(u"LPT")))
        return false;
    const QChar digit = stem[3];
    return (digit >= u'0' && digit <= u'9') || digit == QChar(0xB9) || digit == QChar(0xB2) ||
           digit == QChar(0xB3);
}

QString fileNameKey(const QString& name)
{
    return name.toUpper().toCaseFolded();
}

bool isPlainSchoolYearId(const QString& id)
{
    if (id.isEmpty() || id == u"." || id == u".." || isWindowsDeviceName(id))
        return false;
    if (!std::all_of(id.begin(), id.end(), isFileNameCharacter))
        return false;
    // Opened as a school year, the registry would gain the school-year tables, and a run would
    // then hold it twice.
    return fileNameKey(schoolYearFile(id)) !=
           fileNameKey(QString::fromLatin1(registryDatabaseFile));
}

schoolYearDB::schoolYearDB(QString uuid, LogSink* log_object, std::chrono::milliseconds busyTimeout)
    : Database(schoolYearFile(uuid), log_object, busyTimeout), schoolYearId(std::move(uuid))
{
    if (!isPlainSchoolYearId(schoolYearId)) {
        refuseConnection(messageText(u"Ungültige Schuljahres-ID {0}: keine Datenbank geöffnet",
                                     quotedText(schoolYearId)));
        return;
    }
    connect_db();
    create_tables();
}

bool schoolYearDB::create_tables()
{
    auto* cursor = check_connection();
    try {
        for (const auto& table : tables) {
            statement(cursor, table.createSql).run();
            log(sender, messageText(table.createdMessage, dbpath()), LOGGING_TYPES::DEBUG);
        }
        return true;
    } catch (const std::exception& cause) {
        logFailure(sender, messageText(u"Fehler bei der Erstellung der Tables in {0}", dbpath()),
                   cause);
        return false;
    }
}

}  // namespace quendix
