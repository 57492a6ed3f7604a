#include "db_test_support.h"
#include "school_year_db_fixture.h"

#include <quendix/db/main_db.h>
#include <quendix/db/school_year_db.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace quendix::dbtest {
namespace {

struct IdCase {
    const char* name;
    QString id;
};

void PrintTo(const IdCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each of these would put the database file somewhere else than one file in "dbs/".
const IdCase refusedIds[] = {
    {"parent_directory", QStringLiteral("../escape")},
    {"nested", QStringLiteral("a/b")},
    {"backslash", QStringLiteral("..\\escape")},
    {"drive_prefix", QStringLiteral("C:escape")},
    {"dot", QStringLiteral(".")},
    {"dot_dot", QStringLiteral("..")},
    {"nul", QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")},
    {"empty", QString()},
    // Characters that Windows refuses in names: the file could not be created there.
    {"pipe", QStringLiteral("sy-02|b")},
    {"tab", QStringLiteral("sy-02\tb")},
    {"quote", QStringLiteral("sy-\"02\"")},
    {"star", QStringLiteral("sy-*")},
    {"question_mark", QStringLiteral("sy-?")},
    {"angle_brackets", QStringLiteral("<sy-02>")},
    {"delete_character", QStringLiteral("sy-02\x7f")},
    {"windows_device", QStringLiteral("con")},
};

class RefusedSchoolYearIdTest : public ScratchDirTest,
                                public ::testing::WithParamInterface<IdCase> {};

TEST_P(RefusedSchoolYearIdTest, OpensNothingAndFailsEveryOperationWithALoggedMessage)
{
    QDir().mkpath(QStringLiteral("dbs/a"));
    RecordingSink sink;
    {
        schoolYearDB database(GetParam().id, &sink);
        EXPECT_FALSE(isPlainSchoolYearId(GetParam().id));
        EXPECT_FALSE(database.new_teacher(teacher("Muster")).has_value());
        EXPECT_FALSE(database.get_all_teacher().has_value());
        EXPECT_FALSE(database.execute_sql(QStringLiteral("CREATE TABLE t (a)")));
    }
    const std::vector<LoggedMessage> messages = sink.take();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front().type, LOGGING_TYPES::ERROR);
    EXPECT_TRUE(messages.front().message.startsWith(QStringLiteral("Ungültige Schuljahres-ID")))
        << messages.front().message.toStdString();
    // Nothing was created, inside dbs/ or beside it.
    EXPECT_EQ(QDir(QStringLiteral("dbs")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("a")});
    EXPECT_TRUE(QDir(QStringLiteral("dbs/a")).isEmpty());
    EXPECT_EQ(QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("dbs")});
}

TEST_P(RefusedSchoolYearIdTest, TheRegistryDoesNotRegisterIt)
{
    RecordingSink sink;
    mainDB registry(QStringLiteral("dbs/main_db.sql"), &sink);
    sink.take();

    EXPECT_FALSE(registry.insert_new_object(
        object_school_year(GetParam().id, QStringLiteral("x"), 2024, {33}, 1, 0)));
    EXPECT_TRUE(registry.get_all_objects().empty());
    const std::vector<LoggedMessage> messages = sink.take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, LOGGING_TYPES::ERROR);
    EXPECT_TRUE(messages[0].message.endsWith(QStringLiteral(": Schuljahr nicht angelegt")));
}

INSTANTIATE_TEST_SUITE_P(Ids, RefusedSchoolYearIdTest, ::testing::ValuesIn(refusedIds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlainSchoolYearIdTest, NamesWithDotsAndBlanksInsideArePlain)
{
    for (const char* id : {"schuljahr-2024", "2024.25", "..hidden", "a b", "Schuljahr ÄÖÜ"})
        EXPECT_TRUE(isPlainSchoolYearId(QString::fromUtf8(id))) << id;
}

class PlainSchoolYearIdFileTest : public ScratchDirTest {};

TEST_F(PlainSchoolYearIdFileTest, OpensItsFileInDbs)
{
    schoolYearDB database(QStringLiteral("2024.25"));
    EXPECT_TRUE(database.new_teacher(teacher("Muster")).has_value());
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("dbs/2024.25.sql")));
}

}  // namespace
}  // namespace quendix::dbtest
