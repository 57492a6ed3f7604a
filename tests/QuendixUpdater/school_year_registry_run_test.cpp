// Registry rows whose id is no plain file name, or names the registry's own file: the run
// skips them and counts each as a database that rejects every school-year statement.
#include "installation_and_server.h"
#include "installation_snapshot.h"
#include "update_run_capture.h"

#include <QuendixUpdater/run/updater.h>
#include <quendix/db/main_db.h>
#include <quendix/db/school_year_db.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <string>
#include <vector>

namespace quendix::testing {
namespace {

const QByteArray oldExecutable = patternBytes(1'000, 'o');
const QByteArray newExecutable = patternBytes(2'000, 'n');

class SchoolYearRegistryRunTest : public InstallationAndServer {
protected:
    SchoolYearRegistryRunTest() : InstallationAndServer({.executable = oldExecutable}) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(InstallationAndServer::SetUp());
        mainDB registry;
        ASSERT_TRUE(
            registry.insert_new_object(object_school_year("good", "good", 2024, {33}, 1, 0)));
        // Written past the data store's own check, as another program or a damaged file might.
        for (const char* id : {"../../escape", "sub/dir", "main_db"})
            ASSERT_TRUE(registry.execute_sql(
                QStringLiteral("INSERT INTO object (id, name, object, school_weeks, halfyear, "
                               "g8) VALUES ('%1', 'x', 2023, '[33]', 1, 0)")
                    .arg(QString::fromLatin1(id))));
    }

    // The error count of one run, and what it logged.
    std::pair<std::vector<int>, std::string> run(const QByteArray& commands)
    {
        server.publishRelease(QStringLiteral("1.5"), commands, newExecutable);
        Updater updater(server.baseUrl(), server.settings());
        std::vector<int> finished;
        QObject::connect(&updater, &Updater::update_finished,
                         [&](int errors) { finished.push_back(errors); });
        ::testing::internal::CaptureStdout();
        updater.update();
        return {finished, withoutRunLines(::testing::internal::GetCapturedStdout())};
    }

    static void expectNoFileOutsideDbs()
    {
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("../escape.sql")));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("escape.sql")));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("dbs/sub")));
        EXPECT_EQ(QDir(QStringLiteral("dbs")).entryList(QDir::Files),
                  QStringList({QStringLiteral("good.sql"), QStringLiteral("main_db.sql")}));
    }
};

TEST_F(SchoolYearRegistryRunTest, EachSkippedRowCountsOncePerSchoolYearStatement)
{
    const auto [finished, log] =
        run("sql_command_school_year::CREATE TABLE a (x)\n"
            "sql_command_school_year::CREATE TABLE b (x)\n");

    EXPECT_EQ(finished, std::vector<int>{6});
    EXPECT_EQ(log,
              "school year refused: id is no plain file name: ../../escape\n"
              "school year refused: id is no plain file name: sub/dir\n"
              "school year refused: id is no plain file name: main_db\n");
    expectNoFileOutsideDbs();
    EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.0");
    EXPECT_TRUE(
        schoolYearDB(QStringLiteral("good")).execute_sql(QStringLiteral("CREATE TABLE a (x)")))
        << "the good database must have been rolled back";
}

TEST_F(SchoolYearRegistryRunTest, AReleaseWithoutSchoolYearStatementsStillInstalls)
{
    const auto [finished, log] = run("sql_command_main::CREATE TABLE m (x)\n");

    EXPECT_EQ(finished, std::vector<int>{0});
    expectNoFileOutsideDbs();
    EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.5");
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), newExecutable);
    // Never opened as a school year: the registry has none of a school year's tables.
    const QString registry = databaseDump(QStringLiteral("dbs/main_db.sql"));
    EXPECT_FALSE(registry.contains(QStringLiteral("TABLE teacher"))) << registry.toStdString();
}

}  // namespace
}  // namespace quendix::testing
