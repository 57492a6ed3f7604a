#include <quendix/db/json_cells.h>

#include <quendix/db/sqlite_error.h>
#include <quendix/db/sqlite_statement.h>
#include <quendix/text/json_column.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace quendix {

namespace {

const nlohmann::ordered_json& requireArray(const nlohmann::ordered_json& value)
{
    if (!value.is_array())
        throw SqliteError("JSON cell is no list");
    return value;
}

int checkedInt(std::int64_t number)
{
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        throw SqliteError("JSON number out of range");
    return static_cast<int>(number);
}

// A week written as 30.0 (as a float-minded writer does) is the week 30; 30.5 is no week.
int wholeFromFloating(double number)
{
    if (!(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()) ||
        std::trunc(number) != number)
        throw SqliteError("JSON list holds no whole number");
    return static_cast<int>(number);
}

int wholeNumber(const nlohmann::ordered_json& value)
{
    if (value.is_number_float())
        return wholeFromFloating(value.get<double>());
    if (!value.is_number_integer())
        throw SqliteError("JSON list holds no whole number");
    // Read as signed, an unsigned number above the int64 range would wrap to a negative one
    // (18446744073709551615 to -1) and pass for a week.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
        throw SqliteError("JSON number out of range");
    return checkedInt(value.get<std::int64_t>());
}

}  // namespace

std::string jsonCellText(const nlohmann::ordered_json& value)
{
    auto text = toJsonColumn(value);
    if (!text)
        throw SqliteError("value has no JSON form");
    return std::move(*text);
}

std::string jsonCellText(const std::vector<int>& numbers)
{
    return jsonCellText(nlohmann::ordered_json(numbers));
}

std::string jsonCellText(const WeekEntryList& entries)
{
    // Element by element, which spares copying the entries into one JSON array first.
    std::string text = "[";
    for (const auto& entry : entries) {
        if (text.size() > 1)
            text += ", ";
        text += jsonCellText(entry);
    }
    return text + "]";
}

nlohmann::ordered_json jsonCell(const SqliteStatement& row, int column)
{
    const auto text = row.columnUtf8(column);
    if (!text)
        throw SqliteError("NULL in JSON column " + std::to_string(column));
    auto value = parseJsonColumn(*text);
    if (!value)
        throw SqliteError("broken JSON in column " + std::to_string(column));
    return std::move(*value);
}

std::vector<int> wholeNumberListCell(const SqliteStatement& row, int column)
{
    const auto value = jsonCell(row, column);
    std::vector<int> numbers;
    numbers.reserve(requireArray(value).size());
    for (const auto& element : value)
        numbers.push_back(wholeNumber(element));
    return numbers;
}

WeekEntryList weekEntryListCell(const SqliteStatement& row, int column)
{
    auto value = jsonCell(row, column);
    requireArray(value);
    // array_t is WeekEntryList: take the parsed entries over instead of copying them.
    return std::move(value.get_ref<nlohmann::ordered_json::array_t&>());
}

}  // namespace quendix
