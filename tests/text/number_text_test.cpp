/*
 * Checks the three number helpers: numberText() writes a double with the fewest digits that read
 * back the same, roundDecimals() rounds to a number of decimals, and parseNumber() reads typed
 * text. Expected texts follow Python's repr(), and accepted input largely follows its float().
 * Results are mostly compared with sameDouble(), because the sign of zero and NaN matter. A random
 * test ties writing and reading together.
 */
#include "quendix/text/number_text.h"

#include <gtest/gtest.h>

#include <QString>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace std::literals;
using quendix::numberText;
using quendix::parseNumber;
using quendix::roundDecimals;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Equal as doubles including the sign of zero; any NaN equals any NaN.
::testing::AssertionResult sameDouble(double expected, double actual)
{
    // Plain == would let -0.0 pass for 0.0 and would never accept a NaN, so both are asked for
    // separately.
    const bool same = std::isnan(expected)
                          ? std::isnan(actual)
                          : expected == actual && std::signbit(expected) == std::signbit(actual);
    if (same) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "expected " << numberText(expected) << ", got " << numberText(actual);
}

// A second reader that does not depend on parseNumber(), so a shared mistake of writer and parser
// cannot hide.
double readBack(const std::string& text)
{
    // from_chars leaves the value alone when it fails, so a failed read returns NaN and cannot
    // match a finite number.
    double value = nan;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(result.ptr, text.data() + text.size()) << text;
    return value;
}

struct TextCase {
    double value;
    const char* text;
};

TEST(NumberText, LaysOutShortestDigitsLikePythonRepr)
{
    // Plain notation is used from 0.0001 up to below 1e16, an exponent outside that range: 0.00001
    // becomes 1e-05 with at least two exponent digits, 9999999999999998.0 stays plain and 1e16
    // becomes 1e+16. Whole values keep their .0, and NaN loses its sign.
    const TextCase cases[] = {
        {1.5, "1.5"},
        {2.0, "2.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.1, "1.1"},
        {1.05, "1.05"},
        {46.57, "46.57"},
        {0.548, "0.548"},
        {-23.29, "-23.29"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.234e-5, "1.234e-05"},
        {123456789012345.0, "123456789012345.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {-1e16, "-1e+16"},
        {1.5e300, "1.5e+300"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {inf, "inf"},
        {-inf, "-inf"},
        {nan, "nan"},
        {-nan, "nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numberText(c.value), c.text);
    }
}

// Bit patterns and the text that Python's repr() gives for them.
TEST(NumberText, MatchesPythonReprOnScatteredValues)
{
    // Giving the bits keeps decimal parsing out of the input. For example 0x4018000000000000 has
    // the exponent field 0x401, 1025 - 1023 = 2, and the fraction 1.5, so it is 1.5 * 4 = 6.0.
    const struct {
        std::uint64_t bits;
        const char* text;
    } cases[] = {
        {0xf2a74de452e6b438ULL, "-1.989032661366619e+244"},
        {0x6513270e269e0d37ULL, "7.761117632285041e+178"},
        {0x0c5c7fd0a6a3a450ULL, "3.980498358697587e-249"},
        {0xd23f0824128b2f33ULL, "-1.5432835417340557e+88"},
        {0x9531985d5d9dc9f8ULL, "-1.3701135617873088e-206"},
        {0x36f675cc81e74ef5ULL, "6.294675241195386e-44"},
        {0x3d9c172411e20b8fULL, "6.387016158513563e-12"},
        {0x3ea02ced3414b854ULL, "4.820673e-07"},
        {0x3f0ffb480a5accd5ULL, "6.1e-05"},
        {0x3f45dfe62f1e7b97ULL, "0.0006675600000000001"},
        {0x3f8384266acdd434ULL, "0.0095294"},
        {0x4018000000000000ULL, "6.0"},
        {0x40c3880000000000ULL, "10000.0"},
        {0x43010d9316ec0000ULL, "600000000000000.0"},
        {0x4329945ca2620000ULL, "3600000000000000.0"},
        {0x436a0d18e6fa0c00ULL, "5.8662e+16"},
        {0x4394f67f089d0200ULL, "3.776336e+17"},
        {0x44ada56a4b0835c0ULL, "7e+22"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numberText(std::bit_cast<double>(c.bits)), c.text);
    }
}

TEST(NumberText, EveryTextReadsBackAsTheSameDouble)
{
    // The fixed seed gives the same generator sequence in each run, so a failure can be repeated.
    std::mt19937_64 random(20240501);
    std::uniform_real_distribution<double> hours(0.0, 100.0);
    std::vector<double> values;
    for (int i = 0; i < 20000; ++i) {
        // Random bits reach all magnitudes, very small and very large. Infinity and NaN are left
        // out, because their texts hold neither a dot nor an exponent and would fail the last
        // check below.
        const double scattered = std::bit_cast<double>(random());
        if (std::isfinite(scattered)) {
            values.push_back(scattered);
        }
        values.push_back(hours(random));
        // Values rounded to two decimals, which should have short texts, next to the unrounded
        // ones.
        values.push_back(std::round(hours(random) * 100.0) / 100.0);
    }
    for (const double value : values) {
        const std::string text = numberText(value);
        SCOPED_TRACE(text);
        ASSERT_TRUE(sameDouble(value, readBack(text)));
        // A refused text turns into NaN, which differs from each finite value and so fails the
        // check.
        ASSERT_TRUE(sameDouble(value, parseNumber(QString::fromStdString(text)).value_or(nan)));
        ASSERT_NE(text.find_first_of(".e"), std::string::npos) << "whole value without .0";
    }
}

TEST(RoundDecimals, RoundsTheExactBinaryValueTiesToEven)
{
    // The exact binary value decides. 40.125 is held exactly, so it is a true tie and goes to the
    // even 40.12. 2.675 is held slightly too low and gives 2.67; scaling first would go wrong, as
    // 2.675 * 100 comes out as exactly 267.5 and would round to 268. Very large values with many
    // decimals must come back unchanged instead of overflowing to infinity, and -0.001 keeps its
    // sign as -0.0.
    const struct {
        double value;
        int decimals;
        double expected;
    } cases[] = {
        {0.5 * 46.57, 2, 23.29},         // the double lies above 23.285
        {25.0 + 5.0 / 1000.0, 2, 25.0},  // 25.005 lies just below its tie
        {40.125, 2, 40.12},              // exact tie, to even
        {-40.125, 2, -40.12},
        {12.345, 2, 12.35},  // the double lies above the tie
        {25.5 / 46.57, 3, 0.548},
        {46.57 / 46.57, 3, 1.0},
        {0.125, 2, 0.12},
        {0.375, 2, 0.38},
        {0.5, 0, 0.0},
        {2.5, 0, 2.0},
        {3.5, 0, 4.0},
        {-2.5, 0, -2.0},
        {2.675, 2, 2.67},
        {123456.5, 0, 123456.0},
        {-0.001, 2, -0.0},
        {5e-324, 2, 0.0},
        {1.2, 20, 1.2},
        {1e300, 2, 1e300},
        {std::numeric_limits<double>::max(), 5, std::numeric_limits<double>::max()},
        {-std::numeric_limits<double>::max(), 400, -std::numeric_limits<double>::max()},
        {0.1, std::numeric_limits<int>::max(), 0.1},
        {inf, 2, inf},
        {-inf, 2, -inf},
        {nan, 2, nan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(numberText(c.value) + " to " + std::to_string(c.decimals));
        EXPECT_TRUE(sameDouble(c.expected, roundDecimals(c.value, c.decimals)));
    }
}

TEST(RoundDecimals, RoundedValuesHaveShortTexts)
{
    // The product is about 23.285 and rounds to 23.29. The result has to be the double nearest to
    // that decimal, or its text would show a long tail of digits.
    EXPECT_EQ(numberText(roundDecimals(0.5 * 46.57, 2)), "23.29");
    EXPECT_EQ(numberText(roundDecimals(25.5 / 46.57, 3)), "0.548");
    EXPECT_EQ(numberText(roundDecimals(0.1 + 0.2, 2)), "0.3");
}

// UTF-16 views, matching the code units of a QString.
struct ParseCase {
    std::u16string_view text;
    std::optional<double> expected;
};

TEST(ParseNumber, ReadsDecimalTextsLikePythonFloat)
{
    // Underscores may stand between digits, blanks around the number are dropped, and overflow
    // gives infinity instead of no value. Exponents too long for an integer type must still work:
    // 0e999... is 0.0. Digits and exponent count together: a 1 in the 39th decimal place with e330
    // is 1e291. The last two rows lie on either side of the halfway point above the largest
    // double, so one gives max() and the other infinity.
    const ParseCase cases[] = {
        {u"12", 12.0},
        {u"12.5", 12.5},
        {u"-12.5", -12.5},
        {u"+3", 3.0},
        {u"-0", -0.0},
        {u".5", 0.5},
        {u"5.", 5.0},
        {u"-.5e-3", -0.0005},
        {u"1.e5", 100000.0},
        {u"1.5e1", 15.0},
        {u"1.5E+1", 15.0},
        {u"007", 7.0},
        {u"1_5", 15.0},
        {u"1_000.000_1", 1000.0001},
        {u"1e1_0", 1e10},
        {u"1.10", 1.1},
        {u"0.1", 0.1},
        {u"46.57", 46.57},
        {u"  12.5\t\r\n", 12.5},
        {u"\u00a0\u3000\u20291\u2000", 1.0},
        {u"\x85"
         u"1\v\f",
         1.0},
        {u"inf", inf},
        {u"-Infinity", -inf},
        {u"+iNfInItY", inf},
        {u"nan", nan},
        {u"-NaN", nan},
        {u"1e999", inf},
        {u"-1e999", -inf},
        {u"1e-999", 0.0},
        {u"-1e-999", -0.0},
        {u"0e999999999999999999999", 0.0},
        {u"1e-99999999999999999999999", 0.0},
        {u"0.000000000000000000000000000000000000001e330", 1e291},
        {u"1797693134862315708145274237317043567981e269", std::numeric_limits<double>::max()},
        {u"1797693134862315808145274237317043567981e269", inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringView(c.text).toString().toStdString());
        const auto value = parseNumber(c.text);
        // Ends the test before an empty result is dereferenced.
        ASSERT_TRUE(value.has_value());
        EXPECT_TRUE(sameDouble(*c.expected, *value));
    }
}

TEST(ParseNumber, RejectsEverythingElse)
{
    // An underscore needs a digit on both sides, so "1_.5" and "1e_5" fail. A NUL does not end the
    // text, lone surrogates are refused, and neither \\x1c nor the zero-width space is dropped as
    // a blank. Refusing full-width digits is stricter than Python's float().
    const std::u16string_view cases[] = {
        u"",
        u" \t\n ",
        u"12,5",
        u"1.2.3",
        u"abc",
        u"12a",
        u"--1",
        u"--",
        u"+-1",
        u"-",
        u".",
        u"-.",
        u"e5",
        u".e5",
        u"1e",
        u"1e+",
        u"1e5.0",
        u"1 2",
        u"_1",
        u"1_",
        u"1__0",
        u"1_.5",
        u"1._5",
        u"1_e5",
        u"1e_5",
        u"1e5_",
        u"in_f",
        u"infinit",
        u"nanx",
        u"0x10",
        u"1\0"sv,
        u"1\0"
        u"2"sv,
        u"1\xd800"sv,
        u"\xdc00"
        u"1"sv,
        u"\x1c"
        u"1",
        u"\u200b"
        u"1",
        u"\uff11",  // a full-width digit is no ASCII digit
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(QStringView(text).toString().toStdString());
        EXPECT_FALSE(parseNumber(text).has_value());
    }
}

TEST(ParseNumber, ReadsLongTexts)
{
    // 100000 digits are far beyond the range of a double, yet the text is valid, so the result is
    // infinity and not a refusal.
    const QString digits(100000, u'7');
    const auto huge = parseNumber(digits);
    ASSERT_TRUE(huge.has_value());
    EXPECT_EQ(*huge, inf);

    // The value is 1e-100001, too small for a double, and becomes a positive zero.
    const auto tiny =
        parseNumber(QStringLiteral("0.") + QString(100000, u'0') + QStringLiteral("1"));
    ASSERT_TRUE(tiny.has_value());
    EXPECT_TRUE(sameDouble(0.0, *tiny));

    // Builds 50001 ones joined by underscores. The digits alone would overflow, but e-50000 brings
    // them back to 1.111..., so range may be judged only after digits and exponent are combined.
    QString grouped;
    for (int i = 0; i < 50000; ++i) {
        grouped += QStringLiteral("1_");
    }
    grouped += QStringLiteral("1e-50000");
    const auto groupedValue = parseNumber(grouped);
    ASSERT_TRUE(groupedValue.has_value());
    EXPECT_TRUE(sameDouble(1.1111111111111112, *groupedValue));

    // Blanks alone are no number, however many there are; around a number the same run is dropped
    // on both sides.
    const QString blanks(100000, u' ');
    EXPECT_FALSE(parseNumber(blanks).has_value());
    EXPECT_EQ(parseNumber(blanks + QStringLiteral("2.5") + blanks), 2.5);
}

}  // namespace
