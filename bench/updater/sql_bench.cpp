// An update run whose command file holds 200 school-year statements, applied to 20 registered
// school-year databases, against the sqlite3 command applying the same statements to copies
// of the same fresh database files, in turns, in one run: (a) one by one, each statement its
// own transaction, and (b) each database's statements inside one BEGIN ... COMMIT, the limit
// for a run that commits once per database. The update run's time includes its journal, its
// staged files and the recovery check at its start. SQLite's default journal and sync
// settings on every side; on a RAM disk the comparison shows the updater's own cost.
// Usage: updater_sql_bench [repetitions=5] [directory for the database files=system temp];
// the last line is a tab-separated summary for bench/run-bench.sh.

#include "bench_platform.h"
#include "bench_support.h"

#include <release_server.h>
#include <scratch_directory.h>

#include <QuendixUpdater/run/updater.h>
#include <quendix/db/main_db.h>
#include <quendix/db/school_year_db.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

using namespace quendix;
using namespace quendix::bench;
using quendix::testing::ReleaseServer;

namespace {

constexpr int schoolYears = 20;
constexpr int statementCount = 200;

QStringList schoolYearIds()
{
    QStringList ids;
    for (int i = 0; i < schoolYears; ++i)
        ids.append(QStringLiteral("bench-year-%1").arg(i, 2, 10, QLatin1Char('0')));
    return ids;
}

// Schema changes, inserts and updates, as a release might bring them.
QStringList statements()
{
    QStringList list;
    for (int i = 0; i < 10; ++i)
        list.append(QStringLiteral("ALTER TABLE teacher ADD COLUMN extra_%1 TEXT").arg(i));
    for (int i = 0; i < 150; ++i)
        list.append(
            QStringLiteral(
                "INSERT INTO ftimes (name, factor, default_hour) VALUES ('Aufsicht %1', 1.0, 0.5)")
                .arg(i));
    for (int i = 0; i < statementCount - 160; ++i)
        list.append(
            QStringLiteral("UPDATE ftimes SET factor = factor + 0.25 WHERE id % 40 = %1").arg(i));
    return list;
}

// The registry with its school years and their fresh database files, in `directory`.
void makeTemplate(const QString& directory)
{
    QDir().mkpath(directory + QStringLiteral("/dbs"));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(directory);
    {
        mainDB registry;
        for (const QString& id : schoolYearIds()) {
            if (!registry.insert_new_object(object_school_year(id, id, 2024, {33, 34, 35}, 1, 0)))
                fail(QStringLiteral("cannot register ") + id);
            schoolYearDB database(id);
        }
    }
    QDir::setCurrent(previous);
}

void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QDir(from).relativeFilePath(source).prepend(u'/');
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(source, target))
            fail(QStringLiteral("cannot copy ") + source);
    }
}

double timeUpdateRun(const ReleaseServer& server, const QString& directory)
{
    QDir::setCurrent(directory);
    Updater updater(server.baseUrl(),
                    server.settings(std::chrono::seconds(10), std::chrono::seconds(30)));
    const double seconds = secondsFor([&] { updater.update(); });
    if (updater.error_count() != 0)
        fail(QStringLiteral("update run ended with %1").arg(updater.error_count()));
    return seconds;
}

double timeSqliteCommand(const QString& sqlite3, const QString& script, const QString& directory)
{
    QDir::setCurrent(directory);
    return secondsFor([&] {
        for (const QString& id : schoolYearIds()) {
            QProcess process;
            process.setStandardInputFile(script);
            process.start(sqlite3, {QStringLiteral("-bail"), QStringLiteral("dbs/%1.sql").arg(id)});
            if (!process.waitForFinished(600'000) || process.exitCode() != 0)
                fail(QStringLiteral("sqlite3 failed: ") +
                     QString::fromUtf8(process.readAllStandardError()));
        }
    });
}

// Both sides must have left the same rows behind.
QByteArray summaryOf(const QString& sqlite3, const QString& databaseFile)
{
    QProcess process;
    process.start(sqlite3,
                  {databaseFile, QStringLiteral("SELECT count(*), sum(factor) FROM ftimes")});
    process.waitForFinished(60'000);
    return process.readAllStandardOutput();
}

}  // namespace

int main(int argc, char** argv)
{
    const int repetitions = repetitionsArgument(argc, argv, 5);
    QCoreApplication application(argc, argv);  // requests wait in a local event loop
    const QString parent = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath();
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty())
        fail(QStringLiteral("the sqlite3 command is missing"));
    ReleaseServer server;
    if (server.baseUrl().isEmpty())
        fail(server.startError());
    QByteArray commands;
    QByteArray script;
    for (const QString& statement : statements()) {
        commands += "sql_command_school_year::" + statement.toUtf8() + '\n';
        script += statement.toUtf8() + ";\n";
    }
    server.publishVersion("version=1.5");
    server.publishRelease(QStringLiteral("1.5"), commands, "MZ");

    QTemporaryDir scratch(parent + QStringLiteral("/updater_sql_bench-XXXXXX"));
    if (!scratch.isValid())
        fail(QStringLiteral("cannot make a directory in ") + parent);
    const QString scriptPath = scratch.filePath(QStringLiteral("statements.sql"));
    quendix::testing::writeFile(scriptPath, script);
    const QString freshFiles = scratch.filePath(QStringLiteral("template"));
    makeTemplate(freshFiles);

    const QString transactionScriptPath =
        scratch.filePath(QStringLiteral("statements-in-one-transaction.sql"));
    quendix::testing::writeFile(transactionScriptPath, "BEGIN;\n" + script + "COMMIT;\n");

    std::vector<double> ours, oneByOne, oneTransaction;
    for (int i = 0; i < repetitions; ++i) {
        const QString oursDirectory = scratch.filePath(QStringLiteral("ours-%1").arg(i));
        const QString oneByOneDirectory = scratch.filePath(QStringLiteral("sqlite-%1").arg(i));
        const QString oneTransactionDirectory =
            scratch.filePath(QStringLiteral("sqlite-begin-%1").arg(i));
        for (const QString& directory : {oursDirectory, oneByOneDirectory, oneTransactionDirectory})
            copyTree(freshFiles, directory);
        flushFileSystems();
        // Each side goes first in turn, so none always meets the disk right after the copies.
        const std::function<void()> sides[] = {
            [&] { ours.push_back(timeUpdateRun(server, oursDirectory)); },
            [&] { oneByOne.push_back(timeSqliteCommand(sqlite3, scriptPath, oneByOneDirectory)); },
            [&] {
                oneTransaction.push_back(
                    timeSqliteCommand(sqlite3, transactionScriptPath, oneTransactionDirectory));
            },
        };
        for (int side = 0; side < 3; ++side)
            sides[(i + side) % 3]();
        const QByteArray oursSummary =
            summaryOf(sqlite3, oursDirectory + QStringLiteral("/dbs/bench-year-19.sql"));
        if (oursSummary.isEmpty() ||
            oursSummary !=
                summaryOf(sqlite3, oneByOneDirectory + QStringLiteral("/dbs/bench-year-19.sql")) ||
            oursSummary != summaryOf(sqlite3, oneTransactionDirectory +
                                                  QStringLiteral("/dbs/bench-year-19.sql")))
            fail(QStringLiteral("the sides left different rows"));
    }
    QDir::setCurrent(QDir::tempPath());

    const double oursTime = median(ours);
    std::printf("%d school-year statements on %d databases in %s, median of %d\n", statementCount,
                schoolYears, qPrintable(parent), repetitions);
    std::printf("  update run:                          %8.3f s\n", oursTime);
    std::printf("  (a) sqlite3, one by one:             %8.3f s  ratio %.2f\n", median(oneByOne),
                oursTime / median(oneByOne));
    std::printf("  (b) sqlite3, BEGIN...COMMIT per file: %8.3f s  ratio %.2f  (target <= 1.30)\n",
                median(oneTransaction), oursTime / median(oneTransaction));
    const struct {
        const char* baseline;
        double seconds;
    } baselines[] = {{"sqlite3 command, one by one", median(oneByOne)},
                     {"sqlite3 command, one BEGIN...COMMIT per database", median(oneTransaction)}};
    for (const auto& baseline : baselines)
        std::printf(
            "summary\t%d SQL statements x %d databases (update run)\t%.3f s\t%.3f s\t%.2f\tvs. %s; "
            "files in %s; median of %d\n",
            statementCount, schoolYears, oursTime, baseline.seconds, oursTime / baseline.seconds,
            baseline.baseline, qPrintable(parent), repetitions);
    return 0;
}
