/*
 * Pins down how SqliteStatement prepares, binds, steps and reads, and when it throws SqliteError.
 * The fixture gives each test its own in-memory database, so tables made in one test are not there
 * in the next. Most checks let SQLite itself report what arrived, by selecting the bound value or
 * the stored rows, instead of trusting the wrapper's own view. A statement is bound first, then
 * stepped, and its columns are read while it stands on a row.
 */
#include <quendix/db/sqlite_connection.h>
#include <quendix/db/sqlite_error.h>
#include <quendix/db/sqlite_statement.h>
#include <quendix/help_objects/records.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>

using namespace quendix;

namespace {

class SqliteStatementTest : public ::testing::Test {
protected:
    // Both uses of ?1 are the same parameter, so the callback binds once. SQLite then names the
    // storage class and writes the value as an SQL literal: binding -1 gives "integer:-1". This
    // tells the number 7 from the text '7', which a plain read as text would not.
    std::string typeAndValue(const std::function<void(SqliteStatement&)>& bindFirst)
    {
        SqliteStatement query(connection, "SELECT typeof(?1) || ':' || quote(?1)");
        bindFirst(query);
        EXPECT_TRUE(query.step());
        return query.columnText(0).toStdString();
    }

    SqliteConnection connection{QStringLiteral(":memory:")};
};

TEST_F(SqliteStatementTest, BindsEachValueWithItsStorageClass)
{
    struct Case {
        const char* name;
        std::function<void(SqliteStatement&)> bind;
        std::string expected;
    };
    const Case cases[] = {
        {"text", [](auto& s) { s.bind(1, QStringLiteral("Müller")); }, "text:'Müller'"},
        {"empty text stays text", [](auto& s) { s.bind(1, QString()); }, "text:''"},
        {"utf8 view", [](auto& s) { s.bind(1, std::string_view("[30, 31]")); }, "text:'[30, 31]'"},
        {"int64", [](auto& s) { s.bind(1, std::int64_t{1} << 40); }, "integer:1099511627776"},
        {"int", [](auto& s) { s.bind(1, -1); }, "integer:-1"},
        {"true", [](auto& s) { s.bind(1, true); }, "integer:1"},
        {"false", [](auto& s) { s.bind(1, false); }, "integer:0"},
        {"double", [](auto& s) { s.bind(1, 46.57); }, "real:46.57"},
        {"null", [](auto& s) { s.bind(1, nullptr); }, "null:NULL"},
        {"empty optional", [](auto& s) { s.bind(1, std::optional<std::int64_t>()); }, "null:NULL"},
        {"optional", [](auto& s) { s.bind(1, std::optional<double>(2.0)); }, "real:2.0"},
        {"whole number of a year", [](auto& s) { s.bind(1, SchoolYearValue(std::int64_t{2022})); },
         "integer:2022"},
        {"text of a year", [](auto& s) { s.bind(1, SchoolYearValue(QStringLiteral("abc"))); },
         "text:'abc'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typeAndValue(c.bind), c.expected) << c.name;
}

// SQLite would store NaN as NULL; no writer may hand such a number on.
TEST_F(SqliteStatementTest, RefusesToBindANumberThatIsNotFinite)
{
    // Comparisons with NaN are unreliable as a test of finiteness, so NaN and both infinities are
    // tried separately, each as a plain double and wrapped in an optional.
    for (const double number :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity()}) {
        SqliteStatement query(connection, "SELECT ?1");
        EXPECT_THROW(query.bind(1, number), SqliteError) << number;
        EXPECT_THROW(query.bind(1, std::optional<double>(number)), SqliteError) << number;
    }
    // Negative zero is finite and must get through the check; SQLite shows it without the sign.
    EXPECT_EQ(typeAndValue([](auto& s) { s.bind(1, -0.0); }), "real:0.0");
}

// A kept statement must not refer to the caller's SQL text, which may be gone by the time
// the statement goes back (a sanitizer run sees the stale read).
TEST_F(SqliteStatementTest, AKeptStatementOutlivesTheTextItWasMadeFrom)
{
    // The optional lets the statement outlive the block that owns the text, and lets the test
    // choose when it is given back.
    std::optional<SqliteStatement> query;
    {
        std::string sql = "SELECT 7";
        query.emplace(SqliteStatement::reused(connection, sql));
        // Overwrites the eight characters in place before the string dies, so a statement still
        // looking at the caller's buffer would find "xxxxxxxx" instead of its SQL.
        sql.assign(sql.size(), 'x');
    }
    ASSERT_TRUE(query->step());
    query.reset();  // gives the statement back

    auto again = SqliteStatement::reused(connection, std::string("SELECT 7"));
    ASSERT_TRUE(again.step());
    EXPECT_EQ(again.columnInt64(0), 7);
    // A nested use of the same text while the kept one is out prepares its own.
    auto nested = SqliteStatement::reused(connection, "SELECT 7");
    // At this point "again" still stands on its row. If both shared one prepared statement, this
    // step would move it past its single row and return false.
    ASSERT_TRUE(nested.step());
    EXPECT_EQ(nested.columnInt64(0), 7);
}

TEST_F(SqliteStatementTest, BindAllFillsPositionsInOrder)
{
    SqliteStatement query(connection, "SELECT ?1 || '/' || ?2 || '/' || ?3");
    query.bindAll(QStringLiteral("a"), 2, 0.5);
    ASSERT_TRUE(query.step());
    EXPECT_EQ(query.columnText(0), QStringLiteral("a/2/0.5"));
    EXPECT_FALSE(query.step());
}

TEST_F(SqliteStatementTest, ReadsNullAsNoValueAndRefusesItForNumbers)
{
    SqliteStatement query(connection, "SELECT NULL, 7, 'x'");
    ASSERT_TRUE(query.step());
    EXPECT_TRUE(query.isNull(0));
    EXPECT_TRUE(query.columnText(0).isNull());
    EXPECT_FALSE(query.columnUtf8(0));
    EXPECT_FALSE(query.columnOptionalInt64(0));
    EXPECT_FALSE(query.columnOptionalDouble(0));
    // SQLite alone would turn NULL into 0 here. The plain number readers throw instead, so a
    // caller that expects NULL has to use the optional ones.
    EXPECT_THROW(query.columnInt64(0), SqliteError);
    EXPECT_THROW(query.columnDouble(0), SqliteError);
    EXPECT_EQ(query.columnOptionalInt64(1), 7);
    EXPECT_EQ(query.columnDouble(1), 7.0);
    EXPECT_EQ(query.columnUtf8(2), std::string_view("x"));
}

TEST_F(SqliteStatementTest, PreparesExactlyOneStatement)
{
    SqliteStatement(connection, "CREATE TABLE t (x)").run();
    struct Case {
        const char* sql;
        bool accepted;
    };
    const Case cases[] = {
        {"INSERT INTO t VALUES (1)", true},
        {"INSERT INTO t VALUES (2);", true},
        {"INSERT INTO t VALUES (3); -- done\n /* really */ ;  \n", true},
        {"INSERT INTO t VALUES (4); INSERT INTO t VALUES (5)", false},
        {"INSERT INTO t VALUES (6); DROP TABLE t", false},
        {"INSERT INTO t VALUES (7); this is no SQL", false},
        {"INSERT INTO t VALUE (8)", false},
    };
    for (const auto& c : cases) {
        // Stays true only if both the constructor and run() get through, so a case may be refused
        // at either point.
        bool accepted = true;
        try {
            SqliteStatement(connection, c.sql).run();
        } catch (const SqliteError&) {
            accepted = false;
        }
        EXPECT_EQ(accepted, c.accepted) << c.sql;
    }
    // The values 4, 6 and 7 are missing, which shows that a text with a second statement is
    // refused as a whole, before its valid first part runs.
    SqliteStatement all(connection, "SELECT group_concat(x) FROM t");
    ASSERT_TRUE(all.step());
    EXPECT_EQ(all.columnText(0), QStringLiteral("1,2,3"));
}

TEST_F(SqliteStatementTest, ReportsSqliteErrors)
{
    SqliteStatement(connection, "CREATE TABLE u (x UNIQUE)").run();
    SqliteStatement(connection, "INSERT INTO u VALUES (1)").run();
    // Preparing and binding succeed here; the UNIQUE constraint can only fail once the row is
    // written, so the error is expected from run(). The unknown table below already fails in the
    // constructor.
    SqliteStatement duplicate(connection, "INSERT INTO u VALUES (?)");
    duplicate.bind(1, 1);
    EXPECT_THROW(duplicate.run(), SqliteError);
    EXPECT_THROW(SqliteStatement(connection, "SELECT * FROM missing"), SqliteError);
}

TEST(SqliteConnectionTest, OpeningInAMissingDirectoryThrows)
{
    // SQLite creates a missing database file but not the directories above it.
    EXPECT_THROW(SqliteConnection(QStringLiteral("no/such/dir/file.sql")), SqliteError);
}

}  // namespace
