// The data store's readings of rows that foreign SQL (a release's update commands, another
// program, a damaged file) left in its tables. One input is a set of rows, one per line:
//
//   <table> TAB <cell> TAB <cell> ...     cells in column order, missing cells NULL
//   +<table> TAB <column definition>      appends a column first, as a later release may
//
// A cell is a type letter and its value: n (NULL), i<integer>, r<real>, t<text>, b<bytes>;
// text and bytes are taken as they stand, invalid UTF-8 included. The rows are inserted
// through a connection of their own, then every reading of the store runs on them.
// The files live in a temporary directory for the whole process; the tables are emptied
// after each input, and rebuilt from scratch after an input that changed a table.

#include "fuzz_support.h"

#include <quendix/db/json_cells.h>
#include <quendix/db/log_sink.h>
#include <quendix/db/main_db.h>
#include <quendix/db/school_year_db.h>
#include <quendix/help_objects/checks.h>
#include <quendix/text/json_column.h>

#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace quendix;
using quendix::fuzz::require;

namespace {

constexpr std::string_view registryTable = "object";
constexpr std::array<std::string_view, 7> schoolYearTables{
    "teacher", "ftimes",         "general_subjects", "subjects",
    "classes", "booking_ftimes", "booking_subjects"};

const QString schoolYearId = QStringLiteral("fuzz");

// Consumes every message, so a message built from a foreign value is read to its end.
class ReadingSink final : public LogSink {
public:
    void add_message(const QString& sender, const QString& message, LOGGING_TYPES) override
    {
        characters +=
            static_cast<std::size_t>(sender.size() + message.size()) + message.count(u'{');
    }
    std::size_t characters = 0;
};

std::string quotedName(std::string_view name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + '"';
}

// A statement on a raw connection; failures are part of the game and only reported.
class RawStatement {
public:
    RawStatement(sqlite3* db, std::string_view sql)
    {
        sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    }
    ~RawStatement() { sqlite3_finalize(statement); }
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;

    sqlite3_stmt* get() const { return statement; }
    bool step() { return statement && sqlite3_step(statement) == SQLITE_ROW; }
    bool run()
    {
        if (!statement)
            return false;
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW)
            rc = sqlite3_step(statement);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3_stmt* statement = nullptr;
};

std::int64_t rowCount(sqlite3* db, std::string_view table)
{
    RawStatement count(db, "SELECT count(*) FROM " + quotedName(table));
    return count.step() ? sqlite3_column_int64(count.get(), 0) : -1;
}

std::vector<std::int64_t> integers(sqlite3* db, std::string_view sql)
{
    std::vector<std::int64_t> values;
    RawStatement rows(db, sql);
    while (rows.step())
        values.push_back(sqlite3_column_int64(rows.get(), 0));
    return values;
}

// A list of whole numbers that a reading took from a cell holds what the cell holds: both
// written in the column form give the same text (a number that does not fit is no week).
void requireSameList(const std::vector<int>& numbers, sqlite3_stmt* row, int column,
                     const char* what)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    require(text != nullptr, what);
    const auto stored = parseJsonColumn(
        std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(row, column))));
    require(stored.has_value() && stored->is_array() && stored->size() == numbers.size(), what);
    // A week written as 30.0 is read as 30: compare values, not texts.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        require((*stored)[i].is_number() && (*stored)[i].get<double>() == numbers[i], what);
}

void bindCell(sqlite3_stmt* insert, int position, std::string_view cell)
{
    const std::string_view value = cell.empty() ? cell : cell.substr(1);
    const char kind = cell.empty() ? 'n' : cell.front();
    const auto length = static_cast<int>(value.size());
    switch (kind) {
    case 'i': {
        std::int64_t number = 0;
        std::from_chars(value.data(), value.data() + value.size(), number);
        sqlite3_bind_int64(insert, position, number);
        return;
    }
    case 'r': {
        double number = 0.0;
        std::from_chars(value.data(), value.data() + value.size(), number);
        sqlite3_bind_double(insert, position, number);
        return;
    }
    case 't': sqlite3_bind_text(insert, position, value.data(), length, SQLITE_TRANSIENT); return;
    case 'b': sqlite3_bind_blob(insert, position, value.data(), length, SQLITE_TRANSIENT); return;
    default: sqlite3_bind_null(insert, position); return;
    }
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        pieces.push_back(text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return pieces;
        start = end + 1;
    }
}

class FuzzedStore {
public:
    FuzzedStore()
    {
        require(directory.isValid() && QDir(directory.path()).mkpath(QStringLiteral("dbs")),
                "a temporary directory");
        open();
    }
    ~FuzzedStore() { close(); }

    void runInput(std::string_view input)
    {
        const std::vector<std::string_view> lines = split(input, '\n');
        for (const std::string_view line : lines) {
            if (line.starts_with('+'))
                appendColumn(line.substr(1));
        }
        sqlite3_exec(registryDb, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(schoolYearDb, "BEGIN", nullptr, nullptr, nullptr);
        for (const std::string_view line : lines) {
            if (!line.starts_with('+'))
                insertRow(line);
        }
        sqlite3_exec(registryDb, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(schoolYearDb, "COMMIT", nullptr, nullptr, nullptr);

        readEverything();

        if (schemaChanged)
            rebuild();
        else
            emptyTables();
    }

private:
    QString registryFile() const { return directory.filePath(QStringLiteral("dbs/main_db.sql")); }

    void open()
    {
        // The store creates its tables; the raw connections only fill them.
        {
            const mainDB creating(registryFile(), &sink);
        }
        // A school year's file lies below the working directory. SQLite resolves the name
        // when it opens the file, so the working directory is borrowed only for that moment
        // and libFuzzer's relative paths (inputs, corpus, artifacts) keep working.
        const QString previous = QDir::currentPath();
        require(QDir::setCurrent(directory.path()), "the temporary directory as working directory");
        schoolYear = std::make_unique<schoolYearDB>(schoolYearId, &sink);
        QDir::setCurrent(previous);
        require(sqlite3_open(registryFile().toUtf8().constData(), &registryDb) == SQLITE_OK &&
                    sqlite3_open(directory.filePath(schoolYear->dbpath()).toUtf8().constData(),
                                 &schoolYearDb) == SQLITE_OK,
                "the raw connections");
        // Rows written here need not survive a crash of the fuzzer.
        sqlite3_exec(registryDb, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        sqlite3_exec(schoolYearDb, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    }

    void close()
    {
        schoolYear.reset();
        sqlite3_close_v2(registryDb);
        sqlite3_close_v2(schoolYearDb);
        registryDb = schoolYearDb = nullptr;
    }

    void rebuild()
    {
        close();
        QDir files(directory.filePath(QStringLiteral("dbs")));
        files.removeRecursively();
        files.mkpath(QStringLiteral("."));
        schemaChanged = false;
        open();
    }

    void emptyTables()
    {
        sqlite3_exec(registryDb, "DELETE FROM object", nullptr, nullptr, nullptr);
        for (const std::string_view table : schoolYearTables)
            RawStatement(schoolYearDb, "DELETE FROM " + quotedName(table)).run();
        // Fresh AUTOINCREMENT ids, so that an input gives the same ids on every run.
        sqlite3_exec(schoolYearDb, "DELETE FROM sqlite_sequence", nullptr, nullptr, nullptr);
    }

    sqlite3* connectionFor(std::string_view table) const
    {
        if (table == registryTable)
            return registryDb;
        for (const std::string_view known : schoolYearTables) {
            if (table == known)
                return schoolYearDb;
        }
        return nullptr;
    }

    void appendColumn(std::string_view line)
    {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            return;
        const std::string_view table = line.substr(0, tab);
        sqlite3* db = connectionFor(table);
        if (!db)
            return;
        const std::string sql =
            "ALTER TABLE " + quotedName(table) + " ADD COLUMN " + std::string(line.substr(tab + 1));
        if (RawStatement(db, sql).run())
            schemaChanged = true;
    }

    void insertRow(std::string_view line)
    {
        const std::vector<std::string_view> cells = split(line, '\t');
        sqlite3* db = connectionFor(cells.front());
        if (!db)
            return;
        std::vector<std::string> columns;
        {
            RawStatement info(db, "PRAGMA table_info(" + quotedName(cells.front()) + ")");
            while (info.step())
                columns.emplace_back(
                    reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)));
        }
        std::string names;
        std::string places;
        for (const std::string& column : columns) {
            names += (names.empty() ? "" : ",") + quotedName(column);
            places += places.empty() ? "?" : ",?";
        }
        RawStatement insert(db, "INSERT INTO " + quotedName(cells.front()) + " (" + names +
                                    ") VALUES (" + places + ")");
        if (!insert.get())
            return;
        for (std::size_t i = 0; i < columns.size(); ++i)
            bindCell(insert.get(), static_cast<int>(i + 1),
                     i + 1 < cells.size() ? cells[i + 1] : "n");
        insert.run();  // a refused row (duplicate id, text id) is simply not there
    }

    void readEverything()
    {
        {
            const std::int64_t stored = rowCount(registryDb, registryTable);
            const mainDB registry(registryFile(), &sink);
            const auto years = registry.get_all_objects();
            require(static_cast<std::int64_t>(years.size()) <= stored,
                    "no school year beyond the rows");
            // The reading's own statement text, so that rows of equal year come in its order.
            RawStatement rows(registryDb, "SELECT * FROM object ORDER BY object DESC");
            for (const auto& year : years) {
                require(rows.step(), "a school year per row");
                requireSameList(year.school_weeks, rows.get(), 3,
                                "the school weeks are the cell's list");
                sink.characters += static_cast<std::size_t>(year.name.size());
            }
        }

        schoolYearDB& db = *schoolYear;
        const auto teachers = db.get_all_teacher();
        if (teachers) {
            require(
                static_cast<std::int64_t>(teachers->size()) == rowCount(schoolYearDb, "teacher"),
                "a successful reading has every teacher");
            for (const object_teacher& teacher : *teachers) {
                sink.characters += static_cast<std::size_t>(teacher.get_weeks_length());
                check_user_input_by_object(teacher);
                search_week(1, teacher.weeks);
            }
        }
        require(static_cast<std::int64_t>(db.all_teachers().size()) <=
                    rowCount(schoolYearDb, "teacher"),
                "no teacher beyond the rows");

        const auto requireAll = [this](std::size_t count, std::string_view table,
                                       const char* what) {
            require(static_cast<std::int64_t>(count) == rowCount(schoolYearDb, table), what);
        };
        if (const auto subjects = db.get_all_general_subjects())
            requireAll(subjects->size(), "general_subjects",
                       "a successful reading has every general subject");
        if (const auto classes = db.get_all_classes())
            requireAll(classes->size(), "classes", "a successful reading has every class");
        if (const auto subjects = db.get_all_subjects(); !subjects.empty()) {
            requireAll(subjects.size(), "subjects", "a successful reading has every subject");
            RawStatement rows(schoolYearDb, "SELECT * FROM subjects");
            for (const object_subject& subject : subjects) {
                require(rows.step(), "a subject per row");
                requireSameList(subject.class_years, rows.get(), 6,
                                "the class years are the cell's list");
            }
        }
        if (const auto ftimes = db.get_all_ftimes(); !ftimes.empty())
            requireAll(ftimes.size(), "ftimes", "a successful reading has every function time");

        // A few ids of each kind bound the time an input may take.
        for (const std::int64_t id : integers(schoolYearDb, "SELECT id FROM subjects LIMIT 8"))
            db.get_subject_by_id(id);
        for (const std::int64_t id : integers(schoolYearDb, "SELECT id FROM ftimes LIMIT 8"))
            db.get_ftime_by_id(id);
        const auto teacherIds = integers(
            schoolYearDb,
            "SELECT id_teacher FROM booking_ftimes UNION SELECT id_teacher FROM booking_subjects "
            "UNION SELECT id FROM teacher LIMIT 16");
        for (const std::int64_t id : teacherIds) {
            const auto ftimes = db.get_all_ftimes_for_teacher(id);
            const auto subjects = db.get_all_subjects_for_teacher(id);
            for (const auto* courses : {&ftimes, &subjects}) {
                for (const object_course& course : *courses)
                    sink.characters +=
                        static_cast<std::size_t>(course.name.value_or(QString()).size());
            }
        }

        // The readings that write back what they read.
        constexpr std::int64_t loweredWeeks = 3;  // below most stored week counts
        if (!teacherIds.empty())
            db.update_all_bookings_after_week_change(teacherIds.front(), loweredWeeks);
        db.change_all_teachers_weeks({5, 6, 7});
    }

    QTemporaryDir directory;
    ReadingSink sink;
    std::unique_ptr<schoolYearDB> schoolYear;
    sqlite3* registryDb = nullptr;
    sqlite3* schoolYearDb = nullptr;
    bool schemaChanged = false;
};

FuzzedStore& store()
{
    static FuzzedStore instance;
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    store();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    store().runInput(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
