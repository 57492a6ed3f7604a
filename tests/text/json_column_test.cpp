/*
 * Checks both directions of the JSON column text: toJsonColumn() writes a value and
 * parseJsonColumn() reads one, and both give an empty result for what they refuse. One table of
 * values with their exact texts drives the writing test and the round trip. The texts have a blank
 * after each comma and colon, keep the keys in insertion order and escape everything outside
 * ASCII. The remaining tests cover refused values, number kinds, the nesting limit and malformed
 * text.
 */
#include "quendix/text/json_column.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace std::literals;
using Json = nlohmann::ordered_json;
using quendix::parseJsonColumn;
using quendix::toJsonColumn;

namespace {

// A value and its exact column text. The pair is used in both directions, so a text added here
// must also parse back to an equal value.
struct WriteCase {
    const char* name;
    Json value;
    std::string text;
};

Json weekEntry()
{
    Json entry = Json::object();
    entry["percent"] = 1.0;
    entry["hour"] = 46.57;
    entry["weeks"] = Json::array({5, 6, 7});
    return entry;
}

std::vector<WriteCase> writeCases()
{
    // ordered_json keeps the order of insertion, so z, a, m must come out as they went in; sorted
    // keys would fail this row.
    Json keysOutOfAlphabet = Json::object();
    keysOutOfAlphabet["z"] = 1;
    keysOutOfAlphabet["a"] = Json::array();
    keysOutOfAlphabet["m"] = Json::object();
    return {
        {"week entry", weekEntry(), R"({"percent": 1.0, "hour": 46.57, "weeks": [5, 6, 7]})"},
        {"week list", Json::array({30, 31, 32}), "[30, 31, 32]"},
        {"keys in mapping order", keysOutOfAlphabet, R"({"z": 1, "a": [], "m": {}})"},
        {"empty list", Json::array(), "[]"},
        {"empty mapping", Json::object(), "{}"},
        {"nested", Json::array({Json::array({1, Json::array()}), Json::object({{"k", nullptr}})}),
         R"([[1, []], {"k": null}])"},
        {"scalars", Json::array({true, false, nullptr, "", -5}), R"([true, false, null, "", -5])"},
        {"whole float", 0.0, "0.0"},
        {"negative zero", -0.0, "-0.0"},
        {"rounded float", 0.548, "0.548"},
        {"large float", 1e16, "1e+16"},
        {"small float", 0.00001, "1e-05"},
        {"largest unsigned", std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {"smallest integer", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {"umlaut", "J\xc3\xbcrgen", R"("J\u00fcrgen")"},
        {"umlaut key",
         Json::object({{"Gr\xc3\xb6\xc3\x9f"
                        "e",
                        "\xc3\x84"}}),
         R"({"Gr\u00f6\u00dfe": "\u00c4"})"},
        {"three-byte", "\xe2\x82\xac", R"("\u20ac")"},
        {"above U+FFFF",
         "a\xf0\x9f\x98\x80"
         "b",
         R"("a\ud83d\ude00b")"},
        {"highest code point", "\xf4\x8f\xbf\xbf", R"("\udbff\udfff")"},
        {"short escapes", "\"\\\b\f\n\r\t/", R"("\"\\\b\f\n\r\t/")"},
        {"other controls", "\x01\x1f\x7f", R"("\u0001\u001f\u007f")"},
        {"NUL", std::string("a\0b", 3), R"("a\u0000b")"},
        {"C1 control", "\xc2\x85", R"("\u0085")"},
    };
}

TEST(JsonColumn, WritesTheColumnForm)
{
    for (const auto& c : writeCases()) {
        SCOPED_TRACE(c.name);
        // The writer returns an optional; an empty one compares unequal to each text, so a refused
        // value fails here too.
        EXPECT_EQ(toJsonColumn(c.value), c.text);
    }
}

TEST(JsonColumn, WriteParseWriteGivesTheSameText)
{
    for (const auto& c : writeCases()) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseJsonColumn(c.text);
        // Ends the test before an empty result is dereferenced.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.value);
        // The text has to be compared again because the JSON library treats 1 and 1.0, or 0.0 and
        // -0.0, as equal values. Only the text shows a lost number kind or sign.
        EXPECT_EQ(toJsonColumn(*parsed), c.text);
    }
}

TEST(JsonColumn, ValuesWithoutJsonFormGiveNoValue)
{
    // Infinity and NaN have no JSON number, also when nested, and binary data has no JSON form.
    // The byte strings are invalid UTF-8; a Json value accepts them unchecked when built, so they
    // get as far as the writer.
    const Json cases[] = {
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        Json::array({1, Json::object({{"hour", std::numeric_limits<double>::quiet_NaN()}})}),
        Json::binary({1, 2}),
        "\x80",              // lone continuation byte
        "\xc3",              // truncated sequence
        "\xc3(",             // lead byte without continuation
        "\xc0\xaf",          // overlong "/"
        "\xe0\x80\xaf",      // overlong "/"
        "\xed\xa0\x80",      // encoded surrogate
        "\xf4\x90\x80\x80",  // above U+10FFFF
        "\xff",
        Json::object({{"\xfe", 1}}),  // in a key
    };
    for (const auto& value : cases) {
        // Names only the type, since dump() would throw on the rows with invalid UTF-8.
        SCOPED_TRACE(value.type_name());
        EXPECT_FALSE(toJsonColumn(value).has_value());
    }
}

TEST(JsonColumn, ParsesNumberKindsAndKeepsKeyOrder)
{
    // Whole numbers: number_integer, or number_unsigned when not negative.
    for (const char* text : {"1.0", "1e2", "-0.5", "1E-2"}) {
        SCOPED_TRACE(text);
        // The spelling decides, not the value: 1e2 is a whole hundred but has an exponent, so it
        // is floating.
        EXPECT_TRUE(parseJsonColumn(text)->is_number_float());
    }
    // 18446744073709551615 is the largest unsigned 64-bit number. is_number_integer() is true for
    // signed and unsigned values alike.
    for (const char* text : {"1", "-7", "0", "18446744073709551615"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(parseJsonColumn(text)->is_number_integer());
    }

    const auto mapping = parseJsonColumn(R"({"weeks": [], "percent": 0.5, "hour": 0})");
    ASSERT_TRUE(mapping.has_value());
    std::vector<std::string> keys;
    for (const auto& [key, value] : mapping->items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"weeks", "percent", "hour"}));
    EXPECT_EQ(toJsonColumn(*mapping), R"({"weeks": [], "percent": 0.5, "hour": 0})");
}

TEST(JsonColumn, ParsesUnicodeEscapesToUtf8)
{
    // The raw umlaut and its escape give the same value, and a surrogate pair is joined into one
    // character of four UTF-8 bytes.
    EXPECT_EQ(parseJsonColumn(R"("J\u00fcrgen")"), Json("J\xc3\xbcrgen"));
    EXPECT_EQ(parseJsonColumn(R"("\ud83d\ude00")"), Json("\xf0\x9f\x98\x80"));
    EXPECT_EQ(parseJsonColumn("\"J\xc3\xbcrgen\""), Json("J\xc3\xbcrgen"));
    EXPECT_EQ(toJsonColumn(*parseJsonColumn(R"(["\u00E4",1,{"a":2.50}])")),
              R"(["\u00e4", 1, {"a": 2.5}])");
}

TEST(JsonColumn, NestingDeeperThan512LevelsGivesNoValue)
{
    // Repeats the opening text, puts a 1 in the middle and closes again: depth 2 with brackets
    // gives [[1]]. The inner 1 adds no level. An opening text with a list and a mapping adds two
    // levels per repeat, so 256 repeats make 512, and one more list around them makes 513.
    const auto nested = [](int depth, const std::string& open, const std::string& close) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += open;
        text += "1";
        for (int i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    struct DepthCase {
        const char* name;
        std::string text;
        bool parses;
    };
    const DepthCase cases[] = {
        {"512 lists", nested(512, "[", "]"), true},
        {"513 lists", nested(513, "[", "]"), false},
        {"512 mappings", nested(512, R"({"a": )", "}"), true},
        {"513 mappings", nested(513, R"({"a": )", "}"), false},
        {"lists and mappings, 512", nested(256, R"([{"a": )", "}]"), true},
        {"lists and mappings, 513", "[" + nested(256, R"([{"a": )", "}]") + "]", false},
        // Deep enough to overflow the stack of the writer and of copies when it was read.
        {"100000 lists", nested(100000, "[", "]"), false},
        // Brackets in a string do not count, also after an escaped quotation mark.
        {"brackets in a string", R"(["\")" + std::string(1000, '[') + R"("])", true},
    };
    for (const DepthCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseJsonColumn(c.text);
        ASSERT_EQ(parsed.has_value(), c.parses);
        if (parsed) {
            const Json copy = *parsed;  // copies recurse as deep as the value
            // Whatever the parser lets through must also be copyable and writable, so the limit
            // has to suit these steps as well.
            EXPECT_TRUE(toJsonColumn(copy).has_value());
        }
    }
}

TEST(JsonColumn, MalformedTextGivesNoValue)
{
    // The texts ending in sv keep their length across a NUL. Without it "[1]\\0" would shrink to
    // "[1]", which is valid, and the row would test nothing. A NUL is no blank and no end mark
    // here: it makes the text malformed, as do trailing commas, single quotes and a surrogate pair
    // in the wrong order.
    const std::string_view cases[] = {
        "",
        "   ",
        "[1, 2",
        "[1,]",
        "{'a': 1}",
        "{\"a\" 1}",
        "1 2",
        "NaN",
        "Infinity",
        "1e999",  // overflows a double; has no column form either
        "01",
        R"("\ud800")",  // lone surrogate escape
        R"("\ude00\ud83d")",
        "\"\xff\"",
        "\"\xc3\"",
        "\"a\nb\"",  // raw control character in a string
        "[1]\0"sv,
        "[1]\0[2]"sv,
        "\0"sv,
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(std::string(text));
        EXPECT_FALSE(parseJsonColumn(text).has_value());
    }
}

}  // namespace
