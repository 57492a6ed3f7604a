#pragma once
// Number <-> text rules shared by version texts, labels, list cells and JSON columns.

#include <quendix/text/text_component.h>

#include <QStringView>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quendix {

// A number that keeps whether it is whole (0) or floating (0.0), which its text shows.
using WholeOrFloat = std::variant<std::int64_t, double>;

// Shortest decimal digits that read back as the same double; whole values keep ".0"
// (2.0), exponent form only below 1e-4 or from 1e16 on (1e-05, 1e+16); "inf", "-inf", "nan".
std::string numberText(double value);

// Rounds the exact binary value of `value` to `decimals` places; an exact tie goes to
// the even digit (40.125 -> 40.12, while 25.005 is just below its tie -> 25.0).
// Non-finite values, and negative `decimals` (not supported), come back unchanged.
double roundDecimals(double value, int decimals);

// Reads a decimal number: surrounding white space (line ends included), sign, exponent,
// single underscores between digits, inf/infinity/nan in any letter case.
// Anything else (comma, second point, letters, empty text) gives no value. Never throws.
std::optional<double> parseNumber(QStringView text);

}  // namespace quendix
