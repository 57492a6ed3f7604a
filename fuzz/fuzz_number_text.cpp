// The number reader: any text must give a value or none without harm, a value's text must
// read back as the same double, and plain decimal texts must read as the C library reads them.

#include "fuzz_support.h"

#include <quendix/text/number_text.h>

#include <QString>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace quendix;
using quendix::fuzz::require;
using quendix::fuzz::sameNumber;

namespace {

bool isDecimalCharacter(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// strtod reads the same decimal grammar (no underscores, no blanks around it, no hex: the
// characters are limited to those of a decimal number), correctly rounded, overflow to inf.
void compareWithStrtod(const QString& text, const std::optional<double>& parsed)
{
    const std::string ascii = text.toStdString();
    if (ascii.empty() || static_cast<qsizetype>(ascii.size()) != text.size())
        return;
    for (const char c : ascii) {
        if (!isDecimalCharacter(c))
            return;
    }
    char* end = nullptr;
    const double reference = std::strtod(ascii.c_str(), &end);
    const bool referenceReadAll = end == ascii.c_str() + ascii.size();
    require(parsed.has_value() == referenceReadAll,
            "accepts exactly the decimal texts strtod reads");
    if (parsed)
        require(sameNumber(*parsed, reference), "reads a decimal text as strtod does");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::setlocale(LC_NUMERIC, "C");  // strtod's decimal point
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = fuzz::localFileText(data, size);
    const std::optional<double> parsed = parseNumber(text);
    compareWithStrtod(text, parsed);

    // Blanks and line ends around a number are ignored; around no number they make none.
    const std::optional<double> padded =
        parseNumber(QStringLiteral(" \t") + text + QStringLiteral("\r\n"));
    require(padded.has_value() == parsed.has_value() && (!parsed || sameNumber(*padded, *parsed)),
            "surrounding white space changes nothing");
    if (!parsed)
        return 0;

    const std::string written = numberText(*parsed);
    const std::optional<double> reread = parseNumber(QString::fromStdString(written));
    require(reread.has_value(), "the number text of a value reads back");
    require(sameNumber(*reread, *parsed), "the number text reads back as the same double");

    // A sign in front of an unsigned number negates it exactly.
    if (!text.isEmpty() && (text.front().isDigit() || text.front() == u'.') &&
        text.front().unicode() < 0x80) {
        const std::optional<double> negated = parseNumber(u'-' + text);
        require(negated.has_value() && sameNumber(*negated, -*parsed), "a minus sign negates");
    }
    return 0;
}
