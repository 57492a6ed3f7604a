#include "quendix/text/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>

namespace quendix {

namespace {

// Every finite double has at most 1074 digits after the point, so rounding to more
// decimals than this is the identity.
constexpr int maxMeaningfulDecimals = 1100;

// Decimal exponents from which numberText switches to exponent form.
constexpr int lowestPlainExponent = -4;
constexpr int firstExponentFormExponent = 16;

struct ShortestDigits {
    bool negative = false;
    std::string digits;  // significant digits, no point
    int exponent = 0;    // value = d.ddd * 10^exponent
};

ShortestDigits shortestDigits(double value)
{
    // Shortest round-trip digits in scientific layout: "-d.ddde+XX".
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific);
    const std::string_view text(buffer.data(),
                                static_cast<std::size_t>(result.ptr - buffer.data()));

    ShortestDigits out;
    const std::size_t exponentMark = text.find('e');
    std::string_view mantissa = text.substr(0, exponentMark);
    if (!mantissa.empty() && mantissa.front() == '-') {
        out.negative = true;
        mantissa.remove_prefix(1);
    }
    for (const char c : mantissa) {
        if (c != '.') {
            out.digits.push_back(c);
        }
    }
    std::string_view exponentText = text.substr(exponentMark + 1);
    if (!exponentText.empty() && exponentText.front() == '+') {
        exponentText.remove_prefix(1);  // from_chars takes no plus sign
    }
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), out.exponent);
    return out;
}

std::string exponentLayout(const ShortestDigits& number)
{
    std::string text = number.digits.substr(0, 1);
    if (number.digits.size() > 1) {
        text += '.';
        text += number.digits.substr(1);
    }
    const int magnitude = std::abs(number.exponent);
    text += number.exponent < 0 ? "e-" : "e+";
    if (magnitude < 10) {
        text += '0';
    }
    text += std::to_string(magnitude);
    return text;
}

std::string plainLayout(const ShortestDigits& number)
{
    const std::string& digits = number.digits;
    if (number.exponent < 0) {
        return "0." + std::string(static_cast<std::size_t>(-number.exponent - 1), '0') + digits;
    }
    const auto integerDigits = static_cast<std::size_t>(number.exponent) + 1;
    if (digits.size() <= integerDigits) {
        return digits + std::string(integerDigits - digits.size(), '0') + ".0";
    }
    return digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
}

// ---- reading -------------------------------------------------------------------------

// The characters that Python's float() strips around a number: ASCII white space and the
// non-ASCII characters that str.isspace() accepts. (0x1c..0x1f are not stripped there.)
bool isBlank(char16_t c)
{
    return c == u' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

char16_t lowerAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool equalsIgnoringAsciiCase(QStringView text, std::u16string_view lowerWord)
{
    if (static_cast<std::size_t>(text.size()) != lowerWord.size()) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (lowerAscii(text[i].unicode()) != lowerWord[static_cast<std::size_t>(i)]) {
            return false;
        }
    }
    return true;
}

std::optional<double> parseSpecialWord(QStringView word)
{
    if (equalsIgnoringAsciiCase(word, u"inf") || equalsIgnoringAsciiCase(word, u"infinity")) {
        return std::numeric_limits<double>::infinity();
    }
    if (equalsIgnoringAsciiCase(word, u"nan")) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return std::nullopt;
}

// Walks one run of digits in which single underscores may stand between two digits,
// appending the digits to `out`. Returns the number of digits; -1 on a misplaced underscore.
qsizetype readDigitRun(QStringView text, qsizetype& pos, std::string& out)
{
    qsizetype count = 0;
    while (pos < text.size()) {
        const char16_t c = text[pos].unicode();
        if (isDigit(c)) {
            out.push_back(static_cast<char>(c));
            ++count;
            ++pos;
        } else if (c == u'_') {
            const bool betweenDigits =
                count > 0 && pos + 1 < text.size() && isDigit(text[pos + 1].unicode());
            if (!betweenDigits) {
                return -1;
            }
            ++pos;
        } else {
            break;
        }
    }
    return count;
}

// A decimal number without sign, reduced to plain ASCII that from_chars reads
// ("0.5" for ".5", "5" for "5."), plus the rough power of ten of its value, which tells an
// overflow from an underflow when from_chars reports the value out of range.
struct CleanNumber {
    std::string text;
    std::int64_t magnitude = 0;
};

std::optional<std::int64_t> readExponent(QStringView text, qsizetype& pos, std::string& out)
{
    out.push_back('e');
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) {
        negative = text[pos] == u'-';
        out.push_back(negative ? '-' : '+');
        ++pos;
    }
    const std::size_t firstDigit = out.size();
    if (readDigitRun(text, pos, out) <= 0) {
        return std::nullopt;
    }
    // Saturate: any exponent beyond this range already decides between inf and 0.
    constexpr std::int64_t limit = 1'000'000'000;
    std::int64_t value = 0;
    for (std::size_t i = firstDigit; i < out.size() && value < limit; ++i) {
        value = value * 10 + (out[i] - '0');
    }
    return negative ? -value : value;
}

std::optional<CleanNumber> cleanDecimal(QStringView text)
{
    CleanNumber number;
    number.text.reserve(static_cast<std::size_t>(text.size()) + 2);
    number.text.push_back('0');  // keeps ".5" readable; a leading zero changes nothing
    qsizetype pos = 0;
    const qsizetype integerDigits = readDigitRun(text, pos, number.text);
    if (integerDigits < 0) {
        return std::nullopt;
    }
    qsizetype fractionDigits = 0;
    std::string fraction;
    if (pos < text.size() && text[pos] == u'.') {
        ++pos;
        fractionDigits = readDigitRun(text, pos, fraction);
        if (fractionDigits < 0) {
            return std::nullopt;
        }
    }
    if (integerDigits + fractionDigits == 0) {
        return std::nullopt;
    }
    // Power of ten of the first significant digit, before the exponent.
    const std::size_t firstNonZero = number.text.find_first_not_of('0');
    if (firstNonZero != std::string::npos) {
        number.magnitude = static_cast<std::int64_t>(number.text.size() - firstNonZero);
    } else {
        const std::size_t firstFractionNonZero = fraction.find_first_not_of('0');
        number.magnitude = firstFractionNonZero == std::string::npos
                               ? 0
                               : -static_cast<std::int64_t>(firstFractionNonZero);
    }
    if (!fraction.empty()) {
        number.text += '.';
        number.text += fraction;
    }
    if (pos < text.size() && (text[pos] == u'e' || text[pos] == u'E')) {
        ++pos;
        const auto exponent = readExponent(text, pos, number.text);
        if (!exponent) {
            return std::nullopt;
        }
        number.magnitude += *exponent;
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    return number;
}

std::optional<double> parseUnsigned(QStringView text)
{
    if (const auto special = parseSpecialWord(text)) {
        return special;
    }
    const auto number = cleanDecimal(text);
    if (!number) {
        return std::nullopt;
    }
    double value = 0.0;
    const char* const end = number->text.data() + number->text.size();
    const auto result =
        std::from_chars(number->text.data(), end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Like Python: too large reads as infinity, too small as zero.
        return number->magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    if (result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin].unicode())) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1].unicode())) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

}  // namespace

std::string numberText(double value)
{
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf" : "inf";
    }
    const ShortestDigits number = shortestDigits(value);
    const bool exponentForm =
        number.exponent < lowestPlainExponent || number.exponent >= firstExponentFormExponent;
    const std::string body = exponentForm ? exponentLayout(number) : plainLayout(number);
    return number.negative ? "-" + body : body;
}

double roundDecimals(double value, int decimals)
{
    // Negative decimals (rounding to tens, hundreds) are not supported: value unchanged.
    if (!std::isfinite(value) || decimals < 0 || decimals > maxMeaningfulDecimals) {
        return value;
    }
    // A correctly rounded fixed conversion rounds the exact binary value, ties to even.
    constexpr int maxIntegerDigits = std::numeric_limits<double>::max_exponent10 + 1;
    std::string buffer(static_cast<std::size_t>(maxIntegerDigits + decimals + 8), '\0');
    char* const first = buffer.data();
    const auto written =
        std::to_chars(first, first + buffer.size(), value, std::chars_format::fixed, decimals);
    if (written.ec != std::errc()) {
        return value;
    }
    double rounded = value;
    std::from_chars(first, written.ptr, rounded, std::chars_format::fixed);
    return rounded;
}

std::optional<double> parseNumber(QStringView text)
{
    QStringView rest = trimBlanks(text);
    bool negative = false;
    if (!rest.isEmpty() && (rest.front() == u'+' || rest.front() == u'-')) {
        negative = rest.front() == u'-';
        rest = rest.sliced(1);
    }
    const auto value = parseUnsigned(rest);
    if (!value) {
        return std::nullopt;
    }
    return negative ? -*value : *value;
}

}  // namespace quendix
