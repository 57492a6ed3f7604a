/*
 * Checks which school year ids may name a database file and what happens with the others. The
 * table of refused ids runs through two parameterised tests: one opens a schoolYearDB with the id
 * and tries three operations, the other offers the id to the mainDB registry. Both compare the
 * whole list of messages and then look for anything stored. The remaining tests are the
 * counterpart, with ids that must be accepted. File paths are relative, so the tests rely on a
 * current directory that starts out empty.
 */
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
    // The literals are raw, so an escape in them is plain text: the tab id is expected with the
    // four characters \x09. A double quote inside an id is expected as it stands, without an
    // escape.
    const char* quoted;  // as messages show it
};

void PrintTo(const IdCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each of these would put the database file somewhere else than one file in "dbs/".
const IdCase refusedIds[] = {
    {"parent_directory", QStringLiteral("../escape"), R"("../escape")"},
    {"nested", QStringLiteral("a/b"), R"("a/b")"},
    {"backslash", QStringLiteral("..\\escape"), R"("..\escape")"},
    {"drive_prefix", QStringLiteral("C:escape"), R"("C:escape")"},
    {"dot", QStringLiteral("."), R"(".")"},
    {"dot_dot", QStringLiteral(".."), R"("..")"},
    {"nul", QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"), R"("a\x00b")"},
    {"empty", QString(), R"("")"},
    // Characters that Windows refuses in names: the file could not be created there.
    {"pipe", QStringLiteral("sy-02|b"), R"("sy-02|b")"},
    {"tab", QStringLiteral("sy-02\tb"), R"("sy-02\x09b")"},
    {"quote", QStringLiteral("sy-\"02\""), R"("sy-"02"")"},
    {"star", QStringLiteral("sy-*"), R"("sy-*")"},
    {"question_mark", QStringLiteral("sy-?"), R"("sy-?")"},
    {"angle_brackets", QStringLiteral("<sy-02>"), R"("<sy-02>")"},
    {"delete_character", QStringLiteral("sy-02\x7f"), R"("sy-02\x7f")"},
    {"windows_device", QStringLiteral("con"), R"("con")"},
    // The registry's own file, in any letter case Windows takes for it ("ı" is "I" there).
    {"registry", QStringLiteral("main_db"), R"("main_db")"},
    {"registry_in_capitals", QStringLiteral("Main_DB"), R"("Main_DB")"},
    {"registry_with_dotless_i", QStringLiteral("maın_db"), R"("maın_db")"},
};

class RefusedSchoolYearIdTest : public ScratchDirTest,
                                public ::testing::WithParamInterface<IdCase> {};

// Every message names the refused id, quoted; none names a database file that was never
// opened, and the end of the object has nothing to close and says nothing.
TEST_P(RefusedSchoolYearIdTest, OpensNothingAndFailsEveryOperationNamingTheId)
{
    // Gives the id "a/b" an existing parent directory. Without it, opening dbs/a/b.sql would fail
    // for want of the directory, and the test would pass even if the id were not checked.
    QDir().mkpath(QStringLiteral("dbs/a"));
    RecordingSink sink;
    {
        // The inner block ends the database before the messages are compared, so anything its
        // destructor said would show up. The sink is declared outside because the database holds
        // its address until then.
        schoolYearDB database(GetParam().id, &sink);
        EXPECT_FALSE(isPlainSchoolYearId(GetParam().id));
        EXPECT_FALSE(database.new_teacher(teacher("Muster")).has_value());
        EXPECT_FALSE(database.get_all_teacher().has_value());
        EXPECT_FALSE(database.execute_sql(QStringLiteral("CREATE TABLE t (a)")));
    }
    const auto refusal =
        error(QStringLiteral("Database"), QStringLiteral("Ungültige Schuljahres-ID ") +
                                              QString::fromUtf8(GetParam().quoted) +
                                              QStringLiteral(": keine Datenbank geöffnet"));
    const QString teachers = QStringLiteral("Lehrkräfte");
    // Six messages in call order: the constructor gives the refusal once, new_teacher and
    // get_all_teacher each give the refusal and then their own error, and execute_sql gives the
    // refusal alone.
    EXPECT_EQ(
        sink.take(),
        (std::vector{refusal, refusal,
                     error(teachers, "Konnte Lehrkraft Muster nicht in die Datenbank eintragen"),
                     refusal, error(teachers, "Fehler beim Auslesen der Einträge in der Datenbank"),
                     refusal}));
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
    // Reading an empty registry adds no message, so the refusal is the only entry since the sink
    // was emptied after opening.
    EXPECT_TRUE(registry.get_all_objects().empty());
    EXPECT_EQ(sink.take(), std::vector{error(QStringLiteral("Database"),
                                             QStringLiteral("Ungültige Schuljahres-ID ") +
                                                 QString::fromUtf8(GetParam().quoted) +
                                                 QStringLiteral(": Schuljahr nicht angelegt"))});
}

INSTANTIATE_TEST_SUITE_P(Ids, RefusedSchoolYearIdTest, ::testing::ValuesIn(refusedIds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlainSchoolYearIdTest, NamesWithDotsAndBlanksInsideArePlain)
{
    // Only the bare name "main_db" is taken by the registry. The id "main_db.sql" is accepted
    // because the suffix is added to the whole id, which makes it a different file,
    // main_db.sql.sql.
    for (const char* id : {"schuljahr-2024", "2024.25", "..hidden", "a b", "Schuljahr ÄÖÜ",
                           "main_db.sql", "main_db_2024"})
        EXPECT_TRUE(isPlainSchoolYearId(QString::fromUtf8(id))) << id;
}

class PlainSchoolYearIdFileTest : public ScratchDirTest {};

TEST_F(PlainSchoolYearIdFileTest, OpensItsFileInDbs)
{
    schoolYearDB database(QStringLiteral("2024.25"));
    EXPECT_TRUE(database.new_teacher(teacher("Muster")).has_value());
    // The part after the dot belongs to the id and is not replaced as if it were a file extension:
    // "2024.25" must not end up as 2024.sql.
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("dbs/2024.25.sql")));
}

}  // namespace
}  // namespace quendix::dbtest
