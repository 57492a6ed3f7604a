/*
 * Runs a writer program as a child process in a temporary directory, then compares its exit code,
 * its console output and the log file with fixed text. A child is used because redirecting
 * standard streams changes the whole process and would take gtest's own output along. Each test
 * prepares the directory before runWriterIn starts the child, since the log path is resolved
 * there.
 */
#include <quendix/globals/error_log_redirect.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace quendix {
namespace {

// What error_log_writer prints, in this order, whichever stream it goes to.
constexpr const char* writerLines = "cout line\nprintf line\ncerr line\nstderr line\nlast line\n";

// The default -1 differs from the writer's own codes 0 and 3, so a run that timed out or crashed
// cannot pass as either.
struct WriterRun {
    int exitCode = -1;
    QByteArray console;  // what reached the inherited stdout
    QByteArray consoleErrors;
};

WriterRun runWriterIn(const QString& directory)
{
    QProcess writer;
    writer.setWorkingDirectory(directory);
    writer.start(QStringLiteral(ERROR_LOG_WRITER_PATH), {});
    if (!writer.waitForFinished(30000) || writer.exitStatus() != QProcess::NormalExit)
        return {};
    return {writer.exitCode(), writer.readAllStandardOutput(), writer.readAllStandardError()};
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    // The marker keeps a log that cannot be opened apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST(ErrorLogRedirect, AppendsEveryStreamToTheLogAndKeepsEarlierContent)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    ASSERT_TRUE(QDir(directory.path()).mkdir("logs"));
    const QString logPath = directory.filePath(ERROR_LOG_PATH);
    {
        // The inner scope closes the file, so its text is on disk before the child appends.
        QFile log(logPath);
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write("Hallo\n");
    }

    // The second run starts from a log that the redirect itself has written to, so truncating on
    // open would show.
    for (int run = 0; run < 2; ++run) {
        const WriterRun result = runWriterIn(directory.path());
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.console, QByteArray());
        EXPECT_EQ(result.consoleErrors, QByteArray());
    }

    EXPECT_EQ(fileContent(logPath), QByteArray("Hallo\n") + writerLines + writerLines);
}

TEST(ErrorLogRedirect, CreatesAMissingLogFile)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    ASSERT_TRUE(QDir(directory.path()).mkdir("logs"));

    EXPECT_EQ(runWriterIn(directory.path()).exitCode, 0);
    EXPECT_EQ(fileContent(directory.filePath(ERROR_LOG_PATH)), QByteArray(writerLines));
}

TEST(ErrorLogRedirect, WithoutLogFolderFailsAndLeavesTheStreamsOnTheConsole)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());

    const WriterRun result = runWriterIn(directory.path());

    EXPECT_EQ(result.exitCode, 3);  // the writer's "not redirected"
    // Two separate pipes lose the order between the streams; only the order within each one can be
    // checked.
    EXPECT_EQ(result.console, "cout line\nprintf line\nlast line\n");
    EXPECT_EQ(result.consoleErrors, "cerr line\nstderr line\n");
    EXPECT_FALSE(QDir(directory.path()).exists("logs"));
}

}  // namespace
}  // namespace quendix
