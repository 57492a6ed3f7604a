// Qt's own messages in the error log: which reach it, with which text, from any thread, and
// never as what an update run listens for.

#include "qstring_printer.h"
#include "standard_output_capture.h"

#include <QuendixUpdater/log/qt_message_log.h>

#include <quendix/update/update_log.h>

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>

#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace quendix::testing {
namespace {

// The text must match Qt's character for character, since only the exact message is dropped. The
// table below and the test of live messages share it.
const char* const repeatedReplyError =
    "QNetworkReplyImplPrivate::error: Internal problem, this method must only be called once.";

// One message as Qt hands it over and the log line it should become. The category may be null, and
// a line of nullopt means that nothing is logged.
struct MessageCase {
    const char* name;
    QtMsgType type;
    const char* category;
    QString message;
    std::optional<QString> line;
};

// The case's name, where gtest would print the bytes of the whole case.
void PrintTo(const MessageCase& c, std::ostream* out)
{
    *out << c.name;
}

class QtMessageLineTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(QtMessageLineTest, WritesWhatAnAdministratorCanActOn)
{
    const MessageCase& c = GetParam();
    // The file, line and function are filled in, yet no expected line mentions them: of the
    // context, only the category may show.
    const QMessageLogContext context("qfile.cpp", 12, "void f()", c.category);
    EXPECT_EQ(qtMessageLine(c.type, context, c.message), c.line);
}

// The "default" category is treated like none at all: no prefix, and debug and info messages are
// dropped. Line breaks become visible text, so "first\nsecond" is logged as one line with \x0a in
// the middle. The lambda turns each case's name into the test's name, so names must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Messages, QtMessageLineTest,
    ::testing::Values(
        MessageCase{"Warning", QtWarningMsg, "default", QStringLiteral("QFont: size 0"),
                    QStringLiteral("qt: QFont: size 0")},
        MessageCase{"WarningOfACategory", QtWarningMsg, "qt.network.ssl",
                    QStringLiteral("No TLS backend is available"),
                    QStringLiteral("qt: qt.network.ssl: No TLS backend is available")},
        MessageCase{"WarningWithoutCategory", QtWarningMsg, nullptr, QStringLiteral("plain"),
                    QStringLiteral("qt: plain")},
        MessageCase{"Critical", QtCriticalMsg, "default", QStringLiteral("cannot map"),
                    QStringLiteral("qt: cannot map")},
        MessageCase{"Fatal", QtFatalMsg, "qt.qpa.plugin",
                    QStringLiteral("Could not load the Qt platform plugin \"xcb\""),
                    QStringLiteral("qt: qt.qpa.plugin: Could not load the Qt platform plugin "
                                   "\"xcb\"")},
        MessageCase{"Debug", QtDebugMsg, "default", QStringLiteral("a note"), std::nullopt},
        MessageCase{"DebugWithoutCategory", QtDebugMsg, nullptr, QStringLiteral("a note"),
                    std::nullopt},
        MessageCase{"Info", QtInfoMsg, "default", QStringLiteral("a note"), std::nullopt},
        // A category's notes arrive only where its rules turned them on.
        MessageCase{"DebugOfACategory", QtDebugMsg, "qt.widgets.painting",
                    QStringLiteral("paint event"),
                    QStringLiteral("qt: qt.widgets.painting: paint event")},
        MessageCase{"InfoOfACategory", QtInfoMsg, "qt.qpa.fonts", QStringLiteral("a note"),
                    QStringLiteral("qt: qt.qpa.fonts: a note")},
        MessageCase{"RepeatedReplyError", QtWarningMsg, "default",
                    QString::fromLatin1(repeatedReplyError), std::nullopt},
        // Only that exact message is harmless: text around it, or it as an error, is not.
        MessageCase{"RepeatedReplyErrorWithMore", QtWarningMsg, "default",
                    QString::fromLatin1(repeatedReplyError) + QStringLiteral(" (reply 2)"),
                    QStringLiteral("qt: ") + QString::fromLatin1(repeatedReplyError) +
                        QStringLiteral(" (reply 2)")},
        MessageCase{"RepeatedReplyErrorCut", QtWarningMsg, "default",
                    QStringLiteral("QNetworkReplyImplPrivate::error: Internal problem"),
                    QStringLiteral("qt: QNetworkReplyImplPrivate::error: Internal problem")},
        MessageCase{"RepeatedReplyErrorAsCritical", QtCriticalMsg, "default",
                    QString::fromLatin1(repeatedReplyError),
                    QStringLiteral("qt: ") + QString::fromLatin1(repeatedReplyError)},
        MessageCase{"SeveralLines", QtWarningMsg, "default",
                    QStringLiteral("first\nsecond\r\nthird"),
                    QStringLiteral("qt: first\\x0asecond\\x0d\\x0athird")}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

// Qt leaves debug output off by default for categories below "qt.", which the live test relies on
// for its first qCDebug.
Q_LOGGING_CATEGORY(networkCategory, "qt.network.ssl")

TEST(QtMessagesToLog, WritesQtsMessagesAsLogLinesWhileItLives)
{
    const std::string output = standardOutputOf([] {
        // The object needs a name: a temporary would be destroyed at the end of this statement,
        // before the first warning.
        const QtMessagesToLog toLog;
        qWarning("first warning");
        qDebug("dropped debug");
        qInfo("dropped info");
        // Passed as an argument rather than as the format, so the text arrives unchanged.
        qWarning("%s", repeatedReplyError);
        qCWarning(networkCategory, "handshake failed");
        qCDebug(networkCategory, "off unless the rules turn it on");
        // From here on Qt lets this category's debug messages through to the handler, and the log
        // writes them instead of judging them a second time.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.network.ssl.debug=true"));
        qCDebug(networkCategory, "turned on");
        // Filter rules apply to the whole process, so they are cleared before later tests run.
        QLoggingCategory::setFilterRules(QString());
        qCritical("a critical one");
    });
    // Eight messages are sent and four lines remain, in the order of sending. Comparing the whole
    // output also proves that nothing else was printed.
    EXPECT_EQ(output,
              "qt: first warning\n"
              "qt: qt.network.ssl: handshake failed\n"
              "qt: qt.network.ssl: turned on\n"
              "qt: a critical one\n");
}

// What the handler before the log's gets: it is back once the log's is gone.
QStringList& earlierHandlerMessages()
{
    // Qt's message handler is a plain function pointer and can carry no state, so the messages are
    // collected in a static list.
    static QStringList messages;
    return messages;
}

void earlierHandler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    earlierHandlerMessages().append(message);
}

TEST(QtMessagesToLog, PutsTheEarlierHandlerBack)
{
    // The handler found here is kept and installed again below, so that this test leaves no trace
    // in the tests that follow.
    const QtMessageHandler outer = qInstallMessageHandler(earlierHandler);
    // The list outlives the test, so a repeated run in the same process would otherwise still hold
    // the earlier message.
    earlierHandlerMessages().clear();
    const std::string output = standardOutputOf([] {
        {
            // The inner block ends the logging while standard output is still being captured. The
            // second warning would show up in the output if the log's handler were still
            // installed.
            const QtMessagesToLog toLog;
            qWarning("while logging");
        }
        qWarning("after logging");
    });
    qInstallMessageHandler(outer);
    // The two checks together show that each message reached exactly one handler: the first only
    // the log, the second only the earlier handler.
    EXPECT_EQ(output, "qt: while logging\n");
    EXPECT_EQ(earlierHandlerMessages(), QStringList{QStringLiteral("after logging")});
}

// Qt calls the handler on whichever thread warns: every line arrives whole.
TEST(QtMessagesToLog, TakesMessagesOfSeveralThreadsAtOnce)
{
    constexpr int threadCount = 4;
    constexpr int messagesPerThread = 200;
    const std::string output = standardOutputOf([] {
        const QtMessagesToLog toLog;
        std::vector<std::thread> threads;
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back([t] {
                // Thread and message number make each of the 800 texts distinct, so a lost,
                // doubled or mixed line can be told from the rest.
                for (int i = 0; i < messagesPerThread; ++i)
                    qWarning("thread %d message %d of a line long enough to be cut", t, i);
            });
        // Joining comes before the end of the lambda: destroying a thread that is still joinable
        // ends the process, and the handler must stay in place until the last message is written.
        for (std::thread& thread : threads)
            thread.join();
    });
    const QStringList lines = QString::fromStdString(output).split(u'\n', Qt::SkipEmptyParts);
    // With 800 lines in total and each of the 800 distinct texts found among them, every message
    // arrived exactly once and unbroken. The order is left open, as the threads run freely.
    // Stopping here on a wrong count avoids a flood of failures from the loops below.
    ASSERT_EQ(lines.size(), threadCount * messagesPerThread);
    for (int t = 0; t < threadCount; ++t)
        for (int i = 0; i < messagesPerThread; ++i)
            EXPECT_TRUE(lines.contains(
                QStringLiteral("qt: thread %1 message %2 of a line long enough to be cut")
                    .arg(t)
                    .arg(i)))
                << "thread " << t << " message " << i;
}

}  // namespace
}  // namespace quendix::testing
