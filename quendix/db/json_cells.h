#pragma once
// Lists kept as JSON text in columns: writing and the typed readings the records need.
// Every failure throws, so the calling operation takes its failure path.

#include <quendix/help_objects/records.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quendix {

class SqliteStatement;

std::string jsonCellText(const nlohmann::ordered_json& value);
std::string jsonCellText(const std::vector<int>& numbers);
std::string jsonCellText(const WeekEntryList& entries);

// NULL, malformed JSON or a value of another shape throws.
nlohmann::ordered_json jsonCell(const SqliteStatement& row, int column);
std::vector<int> wholeNumberListCell(const SqliteStatement& row, int column);
WeekEntryList weekEntryListCell(const SqliteStatement& row, int column);

}  // namespace quendix
