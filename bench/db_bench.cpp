// Data-store overhead against a bare SQLite C API loop running the same statements on the
// same disk with the same (default) journal and sync settings, autocommit in both.
// The two sides insert in alternating chunks, so a disk that speeds up or slows down
// (other processes, write-back) affects both alike.
// Usage: db_bench [teachers=10000] [repetitions=3]; prints the medians and their ratios, and
// tab-separated "summary" lines for bench/run-bench.sh.

#include <quendix/db/school_year_db.h>
#include <quendix/help_objects/records.h>
#include <quendix/text/json_column.h>

#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quendix;

namespace {

using Clock = std::chrono::steady_clock;

// Rows one side inserts before the other takes over; 10000 teachers make 1000 chunks for each
// side.
constexpr int chunkSize = 10;
// An odd number, so the median is one of the measured readings and not a mean of two.
constexpr int readRepetitions = 5;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Exits with 1, while wrong arguments make main() return 2.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "db_bench: %s\n", what);
    std::exit(1);
}

// Takes the values by copy, so sorting leaves the caller's order alone. An even number gives the
// mean of the middle two: 1, 2, 3 and 10 give 2.5. Needs at least one value, which holds here
// because rounds and readings are both above zero.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A typical allotment: a full first half-year and a part-time second one.
WeekEntryList typicalWeeks()
{
    // Both entries start from teacher_week() and override some fields. The first covers 23 weeks
    // across the turn of the year, 33 to 51 and then 2 to 5; the second covers the 22 weeks from 6
    // to 27.
    WeekEntry first = teacher_week();
    first["weeks"] = std::vector<int>{33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
                                      45, 46, 47, 48, 49, 50, 51, 2,  3,  4,  5};
    WeekEntry second = teacher_week();
    second["percent"] = 0.5;
    second["hour"] = 23.29;
    second["weeks"] = std::vector<int>{6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                       17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27};
    return {first, second};
}

// Everything follows from the index, so each run inserts the same rows. For i = 107 the first text
// is L7, the flag is true (107 % 7 is 2) and the number is 2.0 (0.25 * 8).
object_teacher benchTeacher(int i, const WeekEntryList& weeks)
{
    return object_teacher(QStringLiteral("L%1").arg(i % 100), QStringLiteral("Vorname %1").arg(i),
                          QStringLiteral("Nachname %1").arg(i), weeks, i % 7 != 0, std::nullopt,
                          QStringLiteral("Bemerkung"), 0.25 * (i % 9),
                          QStringLiteral("l%1@schule.de").arg(i));
}

// Takes what a planning program's log would: every message, kept.
class KeepingSink : public LogSink {
public:
    void add_message(const QString&, const QString& message, LOGGING_TYPES) override
    {
        kept.push_back(message);
    }
    std::vector<QString> kept;
};

class DataStoreSide {
public:
    explicit DataStoreSide(const QString& id) : db(id, &sink) {}

    // Inserts the half-open range from `from` up to but not including `to`, one call for each
    // teacher, and returns the seconds taken. A failed insert ends the benchmark, since the timing
    // would then cover less work.
    double insert(const std::vector<object_teacher>& teachers, std::size_t from, std::size_t to)
    {
        const auto start = Clock::now();
        for (auto i = from; i < to; ++i) {
            if (!db.new_teacher(teachers[i]))
                fail("new_teacher failed");
        }
        return secondsSince(start);
    }

    double read(std::size_t expected)
    {
        const auto start = Clock::now();
        const auto teachers = db.get_all_teacher();
        // The clock stops before the result is checked and while it is still alive, so neither the
        // check nor freeing the records is counted.
        const double seconds = secondsSince(start);
        if (!teachers || teachers->size() != expected)
            fail("get_all_teacher failed");
        return seconds;
    }

private:
    // Declared before db, which is given its address: members are built in this order and
    // destroyed in reverse, so the sink outlives the database object.
    KeepingSink sink;
    schoolYearDB db;
};

// What a hand-written loop keeps of a row: the cells as plain C++ values.
struct BareTeacher {
    std::int64_t id;
    std::string name, surname, short_;
    std::int64_t active;
    std::string workTime, comments;
    double saldo;
    std::string email;
};

// A missing text becomes an empty string, so the bare side binds empty text and not NULL.
std::string utf8(const std::optional<QString>& text)
{
    return text.value_or(QString()).toStdString();
}

// The comparison side: one connection and one prepared INSERT, both owned by the object. The
// constructor converts all teachers before any clock runs, so insert() times just binding and
// stepping. read() expects every value to have been inserted first.
class BareSide {
public:
    BareSide(const std::string& path, const std::vector<object_teacher>& teachers)
    {
        // The values as such a loop would hold them: UTF-8 texts and the JSON text.
        for (const auto& t : teachers)
            values.push_back({utf8(t.name), utf8(t.surname),
                              *toJsonColumn(nlohmann::ordered_json(t.weeks)), utf8(t.comments),
                              utf8(t.short_), utf8(t.email), t.is_active, t.saldo});
        require(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                nullptr));
        // Waits up to 5000 ms for a lock held elsewhere instead of failing at once.
        sqlite3_busy_timeout(db, 5000);
        // In a new file the AUTOINCREMENT ids start at 1, which the check in read() relies on. The
        // INSERT below leaves out infos, so that column stays NULL.
        require(sqlite3_exec(
            db,
            "CREATE TABLE IF NOT EXISTS teacher (id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "name TEXT, surname TEXT, short TEXT, active INTEGER, work_time BLOB, "
            "comments BLOB, saldo BLOB, email TEXT, infos BLOB)",
            nullptr, nullptr, nullptr));
        // Prepared once and reused for all rows; RETURNING makes the new id come back as a result
        // row.
        require(sqlite3_prepare_v2(db,
                                   "INSERT INTO teacher (name, surname, work_time, active, saldo, "
                                   "comments, short, email) VALUES (?,?,?,?,?,?,?,?) RETURNING id",
                                   -1, &insertStatement, nullptr));
    }
    ~BareSide()
    {
        // The statement goes first: sqlite3_close() refuses to close a connection that still has
        // an unfinalised statement.
        sqlite3_finalize(insertStatement);
        sqlite3_close(db);
    }
    // A copy would finalise the same statement and close the same connection a second time.
    BareSide(const BareSide&) = delete;
    BareSide& operator=(const BareSide&) = delete;

    double insert(std::size_t from, std::size_t to)
    {
        const auto start = Clock::now();
        for (auto i = from; i < to; ++i) {
            const auto& v = values[i];
            // Positions follow the column list of the INSERT, not the order in Values or in the
            // table: work_time is 3, comments 6 and short 7. Change them together.
            bindText(1, v.name);
            bindText(2, v.surname);
            bindText(3, v.workTime);
            sqlite3_bind_int64(insertStatement, 4, v.active ? 1 : 0);
            sqlite3_bind_double(insertStatement, 5, v.saldo);
            bindText(6, v.comments);
            bindText(7, v.short_);
            bindText(8, v.email);
            // The first step delivers the row with the id, the second has to report the end and
            // completes the autocommitted insert. Success here is SQLITE_ROW or SQLITE_DONE,
            // neither of which is SQLITE_OK, so both are translated for require().
            require(sqlite3_step(insertStatement) == SQLITE_ROW ? SQLITE_OK : SQLITE_ERROR);
            lastId = sqlite3_column_int64(insertStatement, 0);
            require(sqlite3_step(insertStatement) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR);
            // Without the reset, SQLite would reject the bindings for the next row.
            sqlite3_reset(insertStatement);
        }
        return secondsSince(start);
    }

    double read()
    {
        const auto start = Clock::now();
        // Preparing the SELECT lies inside the timed part, in parseWorkTimesOnly() as well.
        sqlite3_stmt* select = prepareSelect();
        std::vector<BareTeacher> rows;
        while (sqlite3_step(select) == SQLITE_ROW) {
            // The column numbers follow CREATE TABLE, because the query is SELECT *; the fields
            // are filled in the order BareTeacher declares them. Column 9, infos, is not read.
            rows.push_back({sqlite3_column_int64(select, 0), text(select, 1), text(select, 2),
                            text(select, 3), sqlite3_column_int64(select, 4), text(select, 5),
                            text(select, 6), sqlite3_column_double(select, 7), text(select, 8)});
        }
        sqlite3_finalize(select);
        const double seconds = secondsSince(start);
        // Ids run from 1 without gaps in a new table, so after 10000 inserts both the row count
        // and the last id must be 10000.
        if (rows.size() != values.size() || lastId != static_cast<std::int64_t>(values.size()))
            fail("bare loop lost rows");
        return seconds;
    }

    // Reference only: the same reading that just parses work_time with parseJsonColumn,
    // the part of the data store's reading that no layer can leave out.
    double parseWorkTimesOnly()
    {
        const auto start = Clock::now();
        sqlite3_stmt* select = prepareSelect();
        std::vector<nlohmann::ordered_json> parsed;
        while (sqlite3_step(select) == SQLITE_ROW)
            parsed.push_back(*parseJsonColumn(text(select, 5)));
        sqlite3_finalize(select);
        return secondsSince(start);
    }

private:
    // The constructor fills this by position, so a reordered field has to be moved there too.
    struct Values {
        std::string name, surname, workTime, comments, short_, email;
        bool active;
        double saldo;
    };

    void require(int rc) const
    {
        if (rc != SQLITE_OK)
            fail(sqlite3_errmsg(db));
    }
    void bindText(int position, const std::string& value)
    {
        // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes; the length is passed, so
        // it need not search for the terminator.
        sqlite3_bind_text(insertStatement, position, value.c_str(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    // The caller owns the statement and has to finalise it.
    sqlite3_stmt* prepareSelect()
    {
        sqlite3_stmt* select = nullptr;
        require(sqlite3_prepare_v2(db, "SELECT * FROM teacher", -1, &select, nullptr));
        return select;
    }
    static std::string text(sqlite3_stmt* s, int column)
    {
        // The text is fetched before its length, so that the length is that of the UTF-8 form. The
        // pointer is valid only until the statement moves on, hence the copy; NULL becomes an
        // empty string.
        const auto* cell = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        return cell ? std::string(cell, static_cast<std::size_t>(sqlite3_column_bytes(s, column)))
                    : std::string();
    }

    std::vector<Values> values;
    sqlite3* db = nullptr;
    sqlite3_stmt* insertStatement = nullptr;
    std::int64_t lastId = 0;
};

// Seconds of one round: the insert figures are sums over all chunks, the read figures medians of
// the repeated readings.
struct Round {
    double storeInsert = 0, bareInsert = 0, storeRead = 0, bareRead = 0, parseOnly = 0;
};

// Each round makes both sides anew under names carrying its number. The bare file's path is
// relative, so main() must have entered the scratch directory and made dbs first.
Round runRound(int round, const std::vector<object_teacher>& teachers)
{
    DataStoreSide store(QStringLiteral("store%1").arg(round));
    BareSide bare("dbs/bare" + std::to_string(round) + ".sql", teachers);
    Round r;
    for (std::size_t from = 0, chunk = 0; from < teachers.size(); from += chunkSize, ++chunk) {
        // The last chunk may be shorter: 25 teachers give 0 to 10, 10 to 20 and 20 to 25.
        const auto to = std::min(teachers.size(), from + chunkSize);
        // The side that goes first changes with every chunk, and the next round starts the other
        // way round: the store leads chunk 0 in round 0, the bare loop leads it in round 1.
        if ((chunk + round) % 2 == 0) {
            r.storeInsert += store.insert(teachers, from, to);
            r.bareInsert += bare.insert(from, to);
        } else {
            r.bareInsert += bare.insert(from, to);
            r.storeInsert += store.insert(teachers, from, to);
        }
    }
    std::vector<double> storeReads, bareReads, parseReads;
    for (int i = 0; i < readRepetitions; ++i) {
        storeReads.push_back(store.read(teachers.size()));
        bareReads.push_back(bare.read());
        parseReads.push_back(bare.parseWorkTimesOnly());
    }
    r.storeRead = median(storeReads);
    r.bareRead = median(bareReads);
    r.parseOnly = median(parseReads);
    return r;
}

}  // namespace

int main(int argc, char** argv)
{
    // Text that is not a number reads as 0 and so ends in the usage message.
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 3;
    if (count <= 0 || repetitions <= 0) {
        std::fprintf(stderr, "usage: db_bench [teachers] [repetitions]\n");
        return 2;
    }

    // Both files in one scratch directory below the working directory: the same disk.
    const QString startDir = QDir::currentPath();
    QTemporaryDir scratch(startDir + QStringLiteral("/db_bench_XXXXXX"));
    // Entering the directory makes the relative dbs path resolve inside it.
    if (!scratch.isValid() || !QDir::setCurrent(scratch.path()) ||
        !QDir().mkpath(QStringLiteral("dbs")))
        fail("no scratch directory");

    const auto weeks = typicalWeeks();
    std::vector<object_teacher> teachers;
    for (int i = 0; i < count; ++i)
        teachers.push_back(benchTeacher(i, weeks));

    std::vector<Round> rounds;
    for (int round = 0; round < repetitions; ++round) {
        rounds.push_back(runRound(round, teachers));
        const auto& r = rounds.back();
        std::printf("round %d: insert store %.3f s, bare %.3f s; read store %.4f s, bare %.4f s\n",
                    round + 1, r.storeInsert, r.bareInsert, r.storeRead, r.bareRead);
        std::fflush(stdout);
    }
    QDir::setCurrent(startDir);  // the scratch directory can only go when no longer current

    // Takes the median of one field over all rounds. The ratios printed below are therefore ratios
    // of two medians, not medians of the rounds' ratios.
    auto medianOf = [&](double Round::*field) {
        std::vector<double> values;
        for (const auto& r : rounds)
            values.push_back(r.*field);
        return median(values);
    };
    const double si = medianOf(&Round::storeInsert), bi = medianOf(&Round::bareInsert);
    const double sr = medianOf(&Round::storeRead), br = medianOf(&Round::bareRead);
    const double pr = medianOf(&Round::parseOnly);
    std::printf("\n%d teachers, %d rounds, SQLite %s, default journal mode and sync, autocommit\n",
                count, repetitions, sqlite3_libversion());
    std::printf("%-34s %12s %12s %8s\n", "median", "data store", "bare loop", "ratio");
    std::printf("%-34s %10.3f s %10.3f s %8.3f\n", "new_teacher x N", si, bi, si / bi);
    std::printf("%-34s %10.4f s %10.4f s %8.3f\n", "get_all_teacher", sr, br, sr / br);
    // No data store figure belongs here; the last number is this reading's time as a share of the
    // full bare reading.
    std::printf("%-34s %12s %10.4f s %8.3f\n", "bare loop parsing work_time only", "", pr, pr / br);
    std::printf(
        "summary\tnew_teacher x %d (data store)\t%.3f s\t%.3f s\t%.3f\tvs. bare SQLite C API loop; "
        "median of %d rounds\n",
        count, si, bi, si / bi, repetitions);
    std::printf(
        "summary\tget_all_teacher, %d rows (data store)\t%.4f s\t%.4f s\t%.3f\tvs. bare loop; "
        "parsing work_time alone: %.3f\n",
        count, sr, br, sr / br, pr / br);
    return 0;
}
