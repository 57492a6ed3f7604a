#include <QuendixUpdater/log/qt_message_log.h>

#include <quendix/update/update_log.h>

#include <cstring>

namespace quendix {

namespace {

// Qt 6.4's QNetworkReplyImpl reports the error of a failed reply twice and warns about it the
// second time; the reply and its error are as they should be.
const QString repeatedReplyError = QStringLiteral(
    "QNetworkReplyImplPrivate::error: Internal problem, this method must only be called once.");

void writeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const std::optional<QString> line = qtMessageLine(type, context, message);
    if (line)
        writeUpdateLogLine(*line);
}

}  // namespace

std::optional<QString> qtMessageLine(QtMsgType type, const QMessageLogContext& context,
                                     const QString& message)
{
    const bool categorized = context.category && std::strcmp(context.category, "default") != 0;
    if ((type == QtDebugMsg || type == QtInfoMsg) && !categorized)
        return std::nullopt;
    if (type == QtWarningMsg && message == repeatedReplyError)
        return std::nullopt;
    QString line = QStringLiteral("qt: ");
    if (categorized)
        line += QString::fromUtf8(context.category) + QStringLiteral(": ");
    // A message of several lines stays one line of the log.
    return line + printableLogPath(message);
}

QtMessagesToLog::QtMessagesToLog() : previous(qInstallMessageHandler(writeQtMessage))
{
}

QtMessagesToLog::~QtMessagesToLog()
{
    qInstallMessageHandler(previous);
}

}  // namespace quendix
