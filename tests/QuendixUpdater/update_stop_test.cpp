// A stop request, as the window sends it when it is closed during a run: the run ends at its
// next safe point as Stopped, and nothing of the release is installed. Aborting a transfer in
// progress is shown by the start-up tests, with the whole program.
#include "release_server.h"
#include "scratch_directory.h"
#include "update_run_capture.h"

#include <QuendixUpdater/run/updater.h>
#include <quendix/db/main_db.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <ostream>
#include <string>
#include <vector>

namespace quendix::testing {
namespace {

struct StopCase {
    const char* name;
    const char* stopAt;  // the progress status during which the window is closed
    int count;
    int directoriesCreated;  // of a and b; the step under way is completed
    friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
};

class UpdateStop : public ::testing::TestWithParam<StopCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        ASSERT_FALSE(server.baseUrl().isEmpty()) << server.startError().toStdString();
        ASSERT_TRUE(QDir().mkdir(QStringLiteral("dbs")));
        writeFile(QStringLiteral("Quendix.exe"), "old");
        writeFile(QStringLiteral("version"), "version=1.4");
        server.publishVersion("version=1.5");
        server.publish(QStringLiteral("data.txt"), "data");
        server.publishRelease(QStringLiteral("1.5"),
                              "path::a\npath::b\nfile::data.txt;a/data.txt;x\n"
                              "sql_command_main::CREATE TABLE x (a)\n",
                              "new");
    }

    void expectNothingInstalled() const
    {
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("a/data.txt")));
        EXPECT_TRUE(mainDB().execute_sql(QStringLiteral("CREATE TABLE x (a)")));  // rolled back
        EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), "old");
        EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.4");
    }

    ScratchWorkingDirectory directory;
    ReleaseServer server;
};

TEST_P(UpdateStop, EndsTheRunAtItsNextSafePointAndEveryLaterRunAtOnce)
{
    const StopCase& c = GetParam();
    Updater updater(server.baseUrl(), server.settings());

    const CapturedRun stopped = runUpdate(updater, [&](const QString& status) {
        if (status == QString::fromUtf8(c.stopAt))
            updater.request_stop();
    });
    const CapturedRun later = runUpdate(updater);

    EXPECT_EQ(stopped.finished, std::vector<int>{c.count});
    EXPECT_EQ(stopped.failures, std::vector<RunFailure>{RunFailure::Stopped});
    EXPECT_EQ(QFileInfo(QStringLiteral("a")).isDir(), c.directoriesCreated >= 1);
    EXPECT_EQ(QFileInfo(QStringLiteral("b")).isDir(), c.directoriesCreated >= 2);
    EXPECT_EQ(later.finished, std::vector<int>{1000});
    EXPECT_EQ(later.failures, std::vector<RunFailure>{RunFailure::Stopped});
    EXPECT_EQ(later.reports.size(), 2u) << "a later run reads no release";
    expectNothingInstalled();
}

INSTANTIATE_TEST_SUITE_P(
    Points, UpdateStop,
    ::testing::Values(StopCase{"BeforeTheRelease", "Checke Version...", 1000, 0},
                      StopCase{"BetweenDirectories", "Lege Pfad a an ...", 1000, 1},
                      // The executable is staged and the statement runs; the commit never starts.
                      StopCase{"BetweenTheStagedExecutableAndTheCommit", "Update main.sql...", 1000,
                               2}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quendix::testing
