/*
 * Checks how the text of a command file becomes directories, file records and SQL statements,
 * without a server or an installation. A table of bodies goes through the same two steps as a run:
 * cut the body into lines, then read each line into one UpdateCommands. Two further tests look at
 * each step alone, the cutting of lines and the return value for a single line.
 */
#include <QuendixUpdater/release/update_commands.h>

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace quendix {
namespace {

using Texts = std::vector<std::string>;

// Plain strings compare directly with the literals of the table and stay readable in a failure
// message.
Texts texts(const std::vector<QString>& list)
{
    Texts result;
    for (const QString& text : list)
        result.push_back(text.toStdString());
    return result;
}

// Joins both paths into one string, so a record r.txt;l.txt;x is expected as "r.txt|l.txt"; the
// third field is not compared.
Texts fileTexts(const std::vector<FileRecord>& files)
{
    Texts result;
    for (const FileRecord& file : files)
        result.push_back((file.remotePath + u'|' + file.localPath).toStdString());
    return result;
}

// The whole body, line by line, as the update run reads it.
UpdateCommands readAllLines(QStringView body)
{
    // One object for all lines, so records and the error count add up over the body.
    UpdateCommands commands;
    for (const QString& line : commandFileLines(body))
        readCommandLine(line, commands);
    return commands;
}

struct GrammarCase {
    const char* name;
    const char* body;
    Texts directories;
    Texts files;  // remote|local
    Texts mainStatements;
    Texts schoolYearStatements;
    // Rows without a short file record leave this out and so expect no errors.
    int errorCount = 0;
};

// Expected records stand in the order directories, files, main, school year. A line is split at
// "::" into a kind and a payload, and further pieces are dropped: "path::a::b::c" gives "a". A
// file payload needs three fields between semicolons, so "file::r;l" adds an error and no record.
// A carriage return stays on the last piece; in a full file record that is the third field or a
// later one, so the paths come out without it.
const GrammarCase grammarCases[] = {
    {"empty body", "", {}, {}, {}, {}},
    {"comments and empty lines", "# header\n\n#path::a\n\n", {}, {}, {}, {}},
    {"one record of each kind",
     "path::p\nfile::r.txt;l.txt;x\nsql_command_main::M\nsql_command_school_year::S\n",
     {"p"},
     {"r.txt|l.txt"},
     {"M"},
     {"S"}},
    {"CR LF line ends stay on the last piece",
     "path::a\r\nfile::r;l;t\r\nfile::r;l;t;more\r\nsql_command_main::M\r\nsql_command_school_"
     "year::S\r\n",
     {"a\r"},
     {"r|l", "r|l"},
     {"M\r"},
     {"S\r"}},
    {"CR LF in a short file record is still short", "file::r;l\r\n", {}, {}, {}, {}, 1},
    {"a blank before # is no comment, and no record", " # path::a\n # note\n", {}, {}, {}, {}},
    {"kinds are exact",
     "PATH::a\npath ::b\n path::c\nSql_command_main::X\nunknown::y\n",
     {},
     {},
     {},
     {}},
    {"a statement is cut at its first ::",
     "sql_command_main::INSERT INTO t VALUES ('a::b')",
     {},
     {},
     {"INSERT INTO t VALUES ('a"},
     {}},
    {"a third piece is dropped", "path::a::b::c", {"a"}, {}, {}, {}},
    {"lines without :: are ignored",
     "<html><body>404 Not Found</body></html>\npath: x\n",
     {},
     {},
     {},
     {}},
    {"short file records count",
     "file::a.txt;b.txt\nfile::only\nfile::\npath::p\n",
     {"p"},
     {},
     {},
     {},
     3},
    {"fields beyond the third are dropped", "file::a.txt;b.txt;x;y", {}, {"a.txt|b.txt"}, {}, {}},
    {"empty path payload", "path::", {""}, {}, {}, {}},
    {"each kind keeps file order",
     "sql_command_school_year::A\npath::p\nsql_command_main::B\npath::q\nsql_command_school_"
     "year::C\nsql_command_main::D",
     {"p", "q"},
     {},
     {"B", "D"},
     {"A", "C"}},
    {"nothing is trimmed",
     "path:: spaced \nsql_command_main:: SELECT 1 ",
     {" spaced "},
     {},
     {" SELECT 1 "},
     {}},
};

void PrintTo(const GrammarCase& c, std::ostream* out)
{
    *out << c.name;
}

// "a third piece is dropped" becomes "AThirdPieceIsDropped".
std::string caseName(const char* name)
{
    std::string result;
    bool wordStart = true;
    for (const char* c = name; *c; ++c) {
        // The cast is needed because isalnum and toupper are undefined for negative char values.
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            result +=
                wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
            wordStart = false;
        } else {
            // Several separators in a row count as one: "lines without :: are ignored" becomes
            // "LinesWithoutAreIgnored".
            wordStart = true;
        }
    }
    return result;
}

class CommandFileGrammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(CommandFileGrammar, ReadsTheRecordsOfTheBody)
{
    const GrammarCase& c = GetParam();
    const UpdateCommands commands = readAllLines(QString::fromUtf8(c.body));
    EXPECT_EQ(texts(commands.directories), c.directories);
    EXPECT_EQ(fileTexts(commands.files), c.files);
    EXPECT_EQ(texts(commands.mainStatements), c.mainStatements);
    EXPECT_EQ(texts(commands.schoolYearStatements), c.schoolYearStatements);
    EXPECT_EQ(commands.errorCount, c.errorCount);
}

INSTANTIATE_TEST_SUITE_P(Bodies, CommandFileGrammar, ::testing::ValuesIn(grammarCases),
                         [](const ::testing::TestParamInfo<GrammarCase>& info) {
                             // GoogleTest accepts no blanks or punctuation in test names, and two
                             // rows must not shorten to the same name.
                             return caseName(info.param.name);
                         });

TEST(UpdateCommandFile, CutsLinesAtLineFeedsOnly)
{
    // The count is the number of line feeds plus one: "a\r\nb\r\n" has two and gives three lines,
    // the last one empty. An empty body is one empty line, and a lone carriage return cuts
    // nothing.
    const std::pair<const char*, qsizetype> cases[] = {
        {"", 1}, {"a", 1}, {"a\n", 2}, {"a\nb", 2}, {"a\r\nb\r\n", 3}, {"a\rb", 1}, {"\n\n", 3},
    };
    for (const auto& [body, count] : cases)
        EXPECT_EQ(commandFileLines(QString::fromUtf8(body)).size(), count) << body;
    EXPECT_EQ(commandFileLines(u"a\r\nb").first(), QStringLiteral("a\r"));
}

TEST(UpdateCommandFile, OnlyAShortFileRecordIsAnErrorLine)
{
    UpdateCommands commands;
    // The carriage return belongs to the second field and does not make a third, so the record is
    // short and returns false.
    EXPECT_FALSE(readCommandLine(QStringLiteral("file::a.txt;b.txt\r"), commands));
    EXPECT_TRUE(readCommandLine(QStringLiteral("file::a;b;c"), commands));
    // An unknown kind and a line without "::" return true: they are ignored, not counted as
    // errors.
    EXPECT_TRUE(readCommandLine(QStringLiteral("garbage::"), commands));
    EXPECT_TRUE(readCommandLine(QStringLiteral("no record here"), commands));
    EXPECT_EQ(commands.errorCount, 1);
    // Only the full record was stored; the short one left nothing behind but its error.
    EXPECT_EQ(commands.files.size(), 1u);
}

}  // namespace
}  // namespace quendix
