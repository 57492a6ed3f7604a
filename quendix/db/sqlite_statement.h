#pragma once
// A prepared statement: positional binding (1-based, as in SQL), stepping, typed column
// reads (0-based). Every SQLite error throws SqliteError.

#include <QString>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include <quendix/db/sqlite_connection.h>

struct sqlite3;
struct sqlite3_stmt;

namespace quendix {

class SqliteStatement {
public:
    // Prepares exactly one statement. Text after it that is more than white space,
    // comments and semicolons is refused, so a second statement can never run.
    SqliteStatement(const SqliteConnection& connection, std::string_view sql);
    // The same, reusing a statement the connection keeps for this text; on destruction the
    // statement goes back to the connection, which must still be open then.
    static SqliteStatement reused(SqliteConnection& connection, std::string_view sql);
    ~SqliteStatement();

    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void bind(int position, const QString& value);       // TEXT, also when empty
    void bind(int position, std::string_view utf8Text);  // TEXT
    void bind(int position, std::int64_t value);
    // A number that is not finite throws: SQLite would store NaN as NULL and infinity as a
    // value that no reading of the tables accepts, so it never reaches a file.
    void bind(int position, double value);
    void bind(int position, std::nullptr_t);
    template <std::integral Integer>  // bool gives 1 or 0
    void bind(int position, Integer value)
    {
        bind(position, static_cast<std::int64_t>(value));
    }
    template <class T>
    void bind(int position, const std::optional<T>& value)
    {
        if (value)
            bind(position, *value);
        else
            bind(position, nullptr);
    }

    template <class... Alternatives>
    void bind(int position, const std::variant<Alternatives...>& value)
    {
        std::visit([&](const auto& alternative) { bind(position, alternative); }, value);
    }

    // Binds the values to the positions 1, 2, ... in order.
    template <class... Values>
    void bindAll(const Values&... values)
    {
        int position = 0;
        (bind(++position, values), ...);
    }

    // True while a row is available, false when the statement has finished.
    bool step();
    // Runs the statement to its end, dropping any rows.
    void run();

    int columnCount() const;
    std::string_view columnName(int column) const;
    bool isNull(int column) const;
    bool holdsText(int column) const;            // TEXT or BLOB
    std::int64_t columnInt64(int column) const;  // NULL throws
    double columnDouble(int column) const;       // NULL throws
    QString columnText(int column) const;        // NULL gives a null QString
    std::optional<std::int64_t> columnOptionalInt64(int column) const;
    std::optional<double> columnOptionalDouble(int column) const;
    std::optional<QString> columnOptionalText(int column) const;
    // The cell as UTF-8 text, valid until the next step; no value for NULL.
    std::optional<std::string_view> columnUtf8(int column) const;

private:
    void check(int rc) const;
    void requireValue(int column) const;
    SqliteStatement() = default;
    void prepare(std::string_view sql, unsigned flags);
    void finalize() noexcept;

    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    SqliteConnection::KeptStatement* keptIn = nullptr;  // set for a reused statement
};

}  // namespace quendix
