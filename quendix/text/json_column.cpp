#include "quendix/text/json_column.h"

#include "quendix/text/number_text.h"

#include <cmath>
#include <cstdint>
#include <exception>

namespace quendix {

namespace {

using Json = nlohmann::ordered_json;

void appendHexEscape(std::string& out, std::uint32_t unit)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) {
        out += hexDigits[(unit >> shift) & 0xfu];
    }
}

void appendCodePoint(std::string& out, std::uint32_t codePoint)
{
    switch (codePoint) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    if (codePoint >= 0x20 && codePoint < 0x7f) {
        out += static_cast<char>(codePoint);
    } else if (codePoint <= 0xffff) {
        appendHexEscape(out, codePoint);
    } else {
        const std::uint32_t offset = codePoint - 0x10000;
        appendHexEscape(out, 0xd800 + (offset >> 10));
        appendHexEscape(out, 0xdc00 + (offset & 0x3ff));
    }
}

struct Utf8Lead {
    int continuation = 0;
    std::uint32_t bits = 0;
    std::uint32_t lowest = 0;  // smallest code point that needs this length (no overlong forms)
};

std::optional<Utf8Lead> utf8Lead(unsigned char lead)
{
    if (lead >= 0xc2 && lead <= 0xdf) {
        return Utf8Lead{1, lead & 0x1fu, 0x80};
    }
    if (lead >= 0xe0 && lead <= 0xef) {
        return Utf8Lead{2, lead & 0x0fu, 0x800};
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        return Utf8Lead{3, lead & 0x07u, 0x10000};
    }
    return std::nullopt;
}

// Decodes one UTF-8 sequence at `pos` strictly (no overlong forms, no surrogates, nothing
// above U+10FFFF) and advances `pos`; no value on a malformed sequence.
std::optional<std::uint32_t> decodeUtf8(const std::string& text, std::size_t& pos)
{
    const auto leadByte = static_cast<unsigned char>(text[pos]);
    if (leadByte < 0x80) {
        ++pos;
        return leadByte;
    }
    const auto lead = utf8Lead(leadByte);
    if (!lead) {
        return std::nullopt;
    }
    const int continuation = lead->continuation;
    std::uint32_t codePoint = lead->bits;
    if (text.size() - pos <= static_cast<std::size_t>(continuation)) {
        return std::nullopt;
    }
    for (int i = 1; i <= continuation; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i)]);
        if ((next & 0xc0u) != 0x80u) {
            return std::nullopt;
        }
        codePoint = (codePoint << 6) | (next & 0x3fu);
    }
    const bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
    if (codePoint < lead->lowest || surrogate || codePoint > 0x10ffff) {
        return std::nullopt;
    }
    pos += static_cast<std::size_t>(continuation) + 1;
    return codePoint;
}

bool writeString(const std::string& text, std::string& out)
{
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto codePoint = decodeUtf8(text, pos);
        if (!codePoint) {
            return false;
        }
        appendCodePoint(out, *codePoint);
    }
    out += '"';
    return true;
}

bool writeValue(const Json& value, std::string& out);

bool writeArray(const Json& array, std::string& out)
{
    out += '[';
    bool first = true;
    for (const Json& element : array) {
        if (!first) {
            out += ", ";
        }
        first = false;
        if (!writeValue(element, out)) {
            return false;
        }
    }
    out += ']';
    return true;
}

bool writeObject(const Json& object, std::string& out)
{
    out += '{';
    bool first = true;
    for (const auto& [key, member] : object.items()) {
        if (!first) {
            out += ", ";
        }
        first = false;
        if (!writeString(key, out)) {
            return false;
        }
        out += ": ";
        if (!writeValue(member, out)) {
            return false;
        }
    }
    out += '}';
    return true;
}

bool writeFloat(double number, std::string& out)
{
    if (!std::isfinite(number)) {
        return false;
    }
    out += numberText(number);
    return true;
}

bool writeValue(const Json& value, std::string& out)
{
    switch (value.type()) {
    case Json::value_t::null: out += "null"; return true;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return true;
    case Json::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        return true;
    case Json::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        return true;
    case Json::value_t::number_float: return writeFloat(value.get<double>(), out);
    case Json::value_t::string: return writeString(value.get_ref<const std::string&>(), out);
    case Json::value_t::array: return writeArray(value, out);
    case Json::value_t::object: return writeObject(value, out);
    case Json::value_t::binary:     // byte strings have no JSON text form
    case Json::value_t::discarded:  // the mark of a failed parse, not a value
        return false;
    }
    return false;
}

// Far deeper than anything a column holds (a week list is three levels), and shallow enough
// that the recursive writer and copies of a parsed value stay well inside a thread's stack
// (1 MiB by default on Windows); a value nested 100000 levels deep overflows it.
constexpr int maxNestingDepth = 512;

// Brackets inside strings do not count. Text that is no JSON may be misjudged either way;
// the parser refuses it regardless.
bool nestsTooDeep(std::string_view text)
{
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;  // an escaped quotation mark does not end the string
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxNestingDepth) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> toJsonColumn(const nlohmann::ordered_json& value)
{
    try {
        std::string out;
        if (!writeValue(value, out)) {
            return std::nullopt;
        }
        return out;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<nlohmann::ordered_json> parseJsonColumn(std::string_view text)
{
    // The parser takes a NUL byte as the end of the input and would ignore what follows;
    // JSON text never holds a raw NUL.
    if (text.find('\0') != std::string_view::npos || nestsTooDeep(text)) {
        return std::nullopt;
    }
    try {
        Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
        if (parsed.is_discarded()) {
            return std::nullopt;
        }
        return parsed;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace quendix
