/*
 * Wraps one prepared statement: it compiles the text, binds values, steps through rows and reads
 * columns, with SQLite error codes turned into SqliteError. A statement is either owned and
 * finalized at the end, or borrowed from a slot of the connection through reused() and handed back
 * there. Values are bound before the first step, and columns are read while step() has returned
 * true. A borrowed slot lives inside the connection, so the connection must outlive such a
 * statement.
 */
#include <quendix/db/sqlite_statement.h>

#include <quendix/db/sqlite_connection.h>
#include <quendix/db/sqlite_error.h>

#include <sqlite3.h>

#include <cmath>
#include <string>
#include <utility>

namespace quendix {

namespace {

// The tail holds a further statement when SQLite can prepare one from it (or fails to).
bool tailHoldsStatement(sqlite3* db, const char* tail, const char* end)
{
    while (tail < end) {
        sqlite3_stmt* next = nullptr;
        const char* rest = nullptr;
        // For a remainder of blanks or comments SQLite reports success but yields no statement, so
        // "SELECT 1; -- done" passes while "SELECT 1; SELECT 2" is detected.
        const int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &next, &rest);
        if (rc != SQLITE_OK)
            return true;
        if (next) {
            sqlite3_finalize(next);
            return true;
        }
        if (rest == tail)
            return false;
        tail = rest;
    }
    return false;
}

}  // namespace

SqliteStatement::SqliteStatement(const SqliteConnection& connection, std::string_view sql)
    : db(connection.handle())
{
    prepare(sql, 0);
}

SqliteStatement SqliteStatement::reused(SqliteConnection& connection, std::string_view sql)
{
    SqliteStatement reusable;
    reusable.db = connection.handle();
    // Taken before preparing, so that a failed prepare gives the slot back on destruction.
    reusable.keptIn = connection.takeStatementSlot(sql);
    // Taking the pointer out leaves the slot empty while in use, so there is a single owner at any
    // time. It is null on the first use of a text, which is then prepared below.
    if (reusable.keptIn)
        reusable.statement = std::exchange(reusable.keptIn->statement, nullptr);
    // The persistent flag tells SQLite that the statement will be kept for long; without a slot it
    // is dropped after use and needs no flag.
    if (!reusable.statement)
        reusable.prepare(sql, reusable.keptIn ? SQLITE_PREPARE_PERSISTENT : 0);
    return reusable;
}

void SqliteStatement::prepare(std::string_view sql, unsigned flags)
{
    if (!db)
        throw NoConnectionError();
    const char* tail = nullptr;
    // The length is passed because a string_view need not end with a zero byte.
    check(
        sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &statement, &tail));
    if (tail && tailHoldsStatement(db, tail, sql.data() + sql.size())) {
        sqlite3_finalize(std::exchange(statement, nullptr));  // never kept for reuse
        throw SqliteError("more than one statement");
    }
}

SqliteStatement::~SqliteStatement()
{
    finalize();
}

// Both pointers are cleared in the source; otherwise its destructor would finalize the statement
// or release the slot a second time. db is merely copied, as the statement does not own the
// connection.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db(other.db),
      statement(std::exchange(other.statement, nullptr)),
      keptIn(std::exchange(other.keptIn, nullptr))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        // Gives up the current statement first, since its pointer is overwritten below.
        finalize();
        db = other.db;
        statement = std::exchange(other.statement, nullptr);
        keptIn = std::exchange(other.keptIn, nullptr);
    }
    return *this;
}

void SqliteStatement::bind(int position, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    bind(position, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

void SqliteStatement::bind(int position, std::string_view utf8Text)
{
    // A null pointer would bind NULL; an empty text must stay text.
    const char* data = utf8Text.data() ? utf8Text.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The QString overload depends on it, as
    // its UTF-8 buffer is gone when it returns. Positions start at 1.
    check(sqlite3_bind_text(statement, position, data, static_cast<int>(utf8Text.size()),
                            SQLITE_TRANSIENT));
}

void SqliteStatement::bind(int position, std::int64_t value)
{
    check(sqlite3_bind_int64(statement, position, value));
}

void SqliteStatement::bind(int position, double value)
{
    // SQLite would silently store NaN as NULL, so a failed calculation is reported here instead.
    if (!std::isfinite(value))
        throw SqliteError("number that is not finite");
    check(sqlite3_bind_double(statement, position, value));
}

void SqliteStatement::bind(int position, std::nullptr_t)
{
    check(sqlite3_bind_null(statement, position));
}

bool SqliteStatement::step()
{
    if (!statement)
        return false;  // the text held only comments
    const int rc = sqlite3_step(statement);
    // Throws for anything but a row or the end, so false below means that no row is left.
    check(rc);
    return rc == SQLITE_ROW;
}

void SqliteStatement::run()
{
    // Steps to the end and discards any rows, so that the statement is completed and, in
    // autocommit mode, its change is committed.
    while (step()) {
    }
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(statement);
}

std::string_view SqliteStatement::columnName(int column) const
{
    const char* name = sqlite3_column_name(statement, column);
    return name ? std::string_view(name) : std::string_view();
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

bool SqliteStatement::holdsText(int column) const
{
    // Blobs count as text here, and columnUtf8 reads both the same way.
    const int type = sqlite3_column_type(statement, column);
    return type == SQLITE_TEXT || type == SQLITE_BLOB;
}

std::int64_t SqliteStatement::columnInt64(int column) const
{
    // SQLite itself would return 0 for NULL, which could not be told from a stored 0.
    requireValue(column);
    return sqlite3_column_int64(statement, column);
}

double SqliteStatement::columnDouble(int column) const
{
    requireValue(column);
    return sqlite3_column_double(statement, column);
}

QString SqliteStatement::columnText(int column) const
{
    const auto text = columnUtf8(column);
    // NULL gives a null QString and does not throw, unlike the number readers above;
    // columnOptionalText keeps the difference visible.
    if (!text)
        return {};
    return QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()));
}

std::optional<std::int64_t> SqliteStatement::columnOptionalInt64(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return sqlite3_column_int64(statement, column);
}

std::optional<double> SqliteStatement::columnOptionalDouble(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return sqlite3_column_double(statement, column);
}

std::optional<QString> SqliteStatement::columnOptionalText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return columnText(column);
}

std::optional<std::string_view> SqliteStatement::columnUtf8(int column) const
{
    // The text has to be fetched before its length: this call may convert the value to UTF-8, and
    // sqlite3_column_bytes then counts the converted bytes. The view points into SQLite's memory
    // and ends with the next step or reset, so it must be copied to be kept.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (!text)
        return std::nullopt;
    return std::string_view(text,
                            static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

void SqliteStatement::check(int rc) const
{
    checkSqliteResult(db, rc);
}

void SqliteStatement::requireValue(int column) const
{
    if (isNull(column))
        throw SqliteError("NULL in column " + std::to_string(column));
}

void SqliteStatement::finalize() noexcept
{
    // Both members are emptied as they are handed over, so a second call does nothing. The slot is
    // released even if prepare() failed and the statement is null; otherwise it would stay marked
    // as in use and its text would be prepared anew every time.
    if (keptIn)
        SqliteConnection::giveBackStatement(*std::exchange(keptIn, nullptr),
                                            std::exchange(statement, nullptr));
    else if (statement)
        sqlite3_finalize(std::exchange(statement, nullptr));
}

}  // namespace quendix
