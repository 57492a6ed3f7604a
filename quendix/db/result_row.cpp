/*
 * Finds cells by column name and reads them from the statement's current row. ResultColumns keeps
 * its own copy of the names; ResultRow turns a name into a position through it, then asks the
 * statement for that cell.
 */
#include <quendix/db/result_row.h>

#include <quendix/db/json_cells.h>
#include <quendix/db/sqlite_error.h>

namespace quendix {

ResultColumns::ResultColumns(const SqliteStatement& rows)
{
    const int count = rows.columnCount();
    names.reserve(static_cast<std::size_t>(count));
    for (int column = 0; column < count; ++column)
        names.emplace_back(rows.columnName(column));
}

int ResultColumns::position(std::string_view name, int from) const
{
    // Names may repeat: the first match at or after `from` wins.
    for (auto column = static_cast<std::size_t>(from); column < names.size(); ++column) {
        if (names[column] == name)
            return static_cast<int>(column);
    }
    throw SqliteError("no column " + std::string(name));
}

// Keeps references, so the statement and the names must outlive the row; after another step() the
// same object reads the next row's cells.
ResultRow::ResultRow(const SqliteStatement& cells, const ResultColumns& columns, int firstColumn)
    : cells(cells), columns(columns), firstColumn(firstColumn)
{
}

ResultRow ResultRow::joinedFrom(std::string_view name) const
{
    // With the columns id, id_ftime, factor, id, name, factor, joinedFrom("id") finds 0, searches
    // from 1 and starts the new row at 3; "factor" then gives 5 instead of 2.
    return ResultRow(cells, columns, columns.position(name, at(name) + 1));
}

std::optional<std::int64_t> ResultRow::wholeNumber(std::string_view name) const
{
    return cells.columnOptionalInt64(at(name));
}

std::optional<double> ResultRow::number(std::string_view name) const
{
    return cells.columnOptionalDouble(at(name));
}

std::optional<QString> ResultRow::text(std::string_view name) const
{
    return cells.columnOptionalText(at(name));
}

std::optional<SchoolYearValue> ResultRow::wholeNumberOrText(std::string_view name) const
{
    const int column = at(name);
    if (cells.isNull(column))
        return std::nullopt;
    if (cells.holdsText(column))
        return SchoolYearValue(cells.columnText(column));
    return SchoolYearValue(cells.columnInt64(column));
}

std::vector<int> ResultRow::wholeNumberList(std::string_view name) const
{
    return wholeNumberListCell(cells, at(name));
}

WeekEntryList ResultRow::weekEntryList(std::string_view name) const
{
    return weekEntryListCell(cells, at(name));
}

}  // namespace quendix
