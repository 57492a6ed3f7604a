#pragma once
// The JSON text form in which the data store keeps lists and mappings in its columns:
// ", " and ": " separators, keys in insertion order, pure ASCII (\uXXXX escapes).

#include <quendix/text/text_component.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quendix {

// Whole numbers are written plain, floating numbers in numberText() form (1.0, 46.57).
// Non-finite floating numbers, strings that are no valid UTF-8 and binary values have no
// JSON form: no value.
std::optional<std::string> toJsonColumn(const nlohmann::ordered_json& value);

// Standard JSON; a number with a fraction or exponent becomes a floating number, any other
// a whole number (number_unsigned when not negative, else number_integer). Malformed text,
// text that is no valid UTF-8, numbers beyond the double range and lists or mappings nested
// more than 512 levels deep give no value.
std::optional<nlohmann::ordered_json> parseJsonColumn(std::string_view text);

}  // namespace quendix
