// The JSON column reader: whatever it accepts, the column writer must write, and the
// written text must read back as the same value, whole numbers still whole and floating
// numbers still floating (0 and 0.0 are different values to the planning program).

#include "fuzz_support.h"

#include <quendix/text/json_column.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace quendix;
using quendix::fuzz::require;
using Json = nlohmann::ordered_json;

namespace {

bool isWholeNumber(const Json& value)
{
    return value.is_number_integer();  // number_integer and number_unsigned alike
}

// Equal in kind and value: unlike Json's operator==, 0 does not equal 0.0, -0.0 does not
// equal 0.0, and keys must stand in the same order. A whole number may change between the
// signed and the unsigned kind (-0 reads as signed 0, its text "0" as unsigned 0).
bool sameValue(const Json& a, const Json& b)
{
    if (isWholeNumber(a) || isWholeNumber(b)) {
        if (!isWholeNumber(a) || !isWholeNumber(b))
            return false;
        if (a.is_number_unsigned() && b.is_number_unsigned())
            return a.get<std::uint64_t>() == b.get<std::uint64_t>();
        if (a.is_number_unsigned() || b.is_number_unsigned()) {
            const Json& unsignedValue = a.is_number_unsigned() ? a : b;
            const Json& signedValue = a.is_number_unsigned() ? b : a;
            const auto s = signedValue.get<std::int64_t>();
            return s >= 0 && static_cast<std::uint64_t>(s) == unsignedValue.get<std::uint64_t>();
        }
        return a.get<std::int64_t>() == b.get<std::int64_t>();
    }
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Json::value_t::number_float: return fuzz::sameNumber(a.get<double>(), b.get<double>());
    case Json::value_t::array:
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!sameValue(a[i], b[i]))
                return false;
        }
        return true;
    case Json::value_t::object: {
        if (a.size() != b.size())
            return false;
        auto left = a.items().begin();
        auto right = b.items().begin();
        for (; left != a.items().end(); ++left, ++right) {
            if (left.key() != right.key() || !sameValue(left.value(), right.value()))
                return false;
        }
        return true;
    }
    default: return a == b;
    }
}

bool isAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = parseJsonColumn(text);
    if (!parsed)
        return 0;
    require(!parsed->is_discarded(), "a parsed value is a value");

    // Everything the reader accepts has a column form: valid UTF-8, finite numbers.
    const auto written = toJsonColumn(*parsed);
    require(written.has_value(), "a parsed value has a column form");
    require(isAscii(*written), "the column form is pure ASCII");

    const auto reread = parseJsonColumn(*written);
    require(reread.has_value(), "the column form reads back");
    require(sameValue(*reread, *parsed), "the column form reads back as the same value");

    const auto rewritten = toJsonColumn(*reread);
    require(rewritten.has_value() && *rewritten == *written,
            "writing the read-back value gives the same text");
    return 0;
}
