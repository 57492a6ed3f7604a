#pragma once
// Reading result rows into records: the columns are found by name once per reading, a row
// mapper turns one row into one record, and a NULL cell is the caller's to default.

#include <quendix/db/sqlite_statement.h>
#include <quendix/help_objects/records.h>

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quendix {

// The column names of a result, taken from its first row: a reused statement learns of
// columns that SQL from outside added only when it steps.
class ResultColumns {
public:
    explicit ResultColumns(const SqliteStatement& rows);

    // The first column at or after `from` with this name; throws when there is none.
    int position(std::string_view name, int from = 0) const;

private:
    std::vector<std::string> names;
};

// One row of a result, read by column name. A joined row holds the names of both tables;
// joinedFrom() reads the second table's columns.
class ResultRow {
public:
    ResultRow(const SqliteStatement& cells, const ResultColumns& columns, int firstColumn = 0);

    // The columns from the second column named `name` on: the joined table's own.
    ResultRow joinedFrom(std::string_view name) const;

    // No value for NULL. A whole number read from a floating cell is truncated, a text that
    // is no number reads as 0, as SQLite converts them.
    std::optional<std::int64_t> wholeNumber(std::string_view name) const;
    std::optional<double> number(std::string_view name) const;
    std::optional<QString> text(std::string_view name) const;
    // A whole number, or the cell's text where it holds text (or a blob); no value for NULL.
    std::optional<SchoolYearValue> wholeNumberOrText(std::string_view name) const;

    // JSON columns: NULL or malformed JSON throws, as does a list of another shape.
    std::vector<int> wholeNumberList(std::string_view name) const;
    WeekEntryList weekEntryList(std::string_view name) const;

private:
    int at(std::string_view name) const { return columns.position(name, firstColumn); }

    const SqliteStatement& cells;
    const ResultColumns& columns;
    int firstColumn;
};

template <class Mapper>
using MappedRecord = std::invoke_result_t<Mapper&, const ResultRow&>;

// Appends one record per row to `records`. A row that cannot be read throws, and
// `records` then holds the records of the rows before it.
template <class Mapper>
void readAllRows(SqliteStatement& rows, Mapper map, std::vector<MappedRecord<Mapper>>& records)
{
    std::optional<ResultColumns> columns;
    while (rows.step()) {
        if (!columns)
            columns.emplace(rows);
        records.push_back(map(ResultRow(rows, *columns)));
    }
}

template <class Mapper>
std::vector<MappedRecord<Mapper>> readAllRows(SqliteStatement& rows, Mapper map)
{
    std::vector<MappedRecord<Mapper>> records;
    readAllRows(rows, map, records);
    return records;
}

// Replaces `kept` with the records of all rows; when a row cannot be read, with the records
// of the rows before it, and throws.
template <class Mapper>
void replaceWithAllRows(SqliteStatement& rows, Mapper map, std::vector<MappedRecord<Mapper>>& kept)
{
    std::vector<MappedRecord<Mapper>> fresh;
    try {
        readAllRows(rows, map, fresh);
    } catch (...) {
        kept = std::move(fresh);
        throw;
    }
    kept = std::move(fresh);
}

// The record of the first row; no value when there is no row.
template <class Mapper>
std::optional<MappedRecord<Mapper>> readFirstRow(SqliteStatement& rows, Mapper map)
{
    if (!rows.step())
        return std::nullopt;
    const ResultColumns columns(rows);
    return map(ResultRow(rows, columns));
}

}  // namespace quendix
