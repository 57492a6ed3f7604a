// A stop request, as the window sends it when it is closed during a run. Aborting a transfer
// in progress is shown by the start-up tests, with the whole program.
#include "release_server.h"
#include "scratch_directory.h"

#include <QuendixUpdater/run/updater.h>
#include <quendix/db/main_db.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace quendix::testing {
namespace {

TEST(UpdateStop, RequestedDuringAStepEndsTheRunBeforeTheNextStep)
{
    ScratchWorkingDirectory directory;
    ASSERT_TRUE(directory.isValid());
    ReleaseServer server;
    ASSERT_FALSE(server.baseUrl().isEmpty()) << server.startError().toStdString();
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("dbs")));
    writeFile(QStringLiteral("Quendix.exe"), "old");
    writeFile(QStringLiteral("version"), "version=1.4");
    server.publishVersion("version=1.5");
    server.publish(QStringLiteral("data.txt"), "data");
    server.publishRelease(
        QStringLiteral("1.5"),
        "path::a\npath::b\nfile::data.txt;a/data.txt;x\nsql_command_main::CREATE TABLE x (a)\n",
        "new");
    Updater updater(server.baseUrl(), server.settings());
    std::vector<int> finished;
    QObject::connect(&updater, &Updater::update_progress, [&](int, int, const QString& status) {
        if (status == QStringLiteral("Lege Pfad a an ..."))
            updater.request_stop();
    });
    QObject::connect(&updater, &Updater::update_finished,
                     [&](int errors) { finished.push_back(errors); });

    updater.update();

    EXPECT_EQ(finished, std::vector<int>{1000});
    EXPECT_TRUE(QFileInfo(QStringLiteral("a")).isDir());  // the step under way is completed
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("b")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("a/data.txt")));
    EXPECT_TRUE(mainDB().execute_sql(QStringLiteral("CREATE TABLE x (a)")));  // never ran
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), "old");
    EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.4");
}

}  // namespace
}  // namespace quendix::testing
