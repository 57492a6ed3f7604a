/*
 * Composes the update's log lines and writes them to standard output. The error writers put their
 * text together and end in writeUpdateLogLine, which alone touches the stream and hands the text
 * back to be passed on as a cause. It writes text as it stands, so paths are made printable before
 * they reach it.
 */
#include <quendix/update/update_log.h>

#include <QByteArray>

#include <cstdio>
#include <mutex>

namespace quendix {

namespace {

// `shownPath` must be printable already: for a rename it holds two paths joined by " to ".
QString writeCannotLine(const QString& action, const QString& shownPath, const QString& reason)
{
    return writeUpdateLogLine(QStringLiteral("update error: cannot ") + action + u' ' + shownPath +
                              QStringLiteral(": ") + reason);
}

}  // namespace

QString writeUpdateLogLine(const QString& text)
{
    static std::mutex lineMutex;
    QByteArray line = text.toUtf8();
    line.append('\n');
    // Held over both the write and the flush, and taken anew for each line, so another thread's
    // line may fall between two of writeUpdateLogLines.
    const std::lock_guard lock(lineMutex);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
    return text;
}

void writeUpdateLogLines(const QStringList& lines)
{
    for (const QString& line : lines)
        writeUpdateLogLine(line);
}

QString printableLogPath(const QString& path)
{
    QString printable;
    for (const QChar c : path) {
        // A line feed (0x0A) becomes \x0a, padded to two digits. Backslashes in the path stay as
        // they are.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            printable += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            printable += c;
    }
    return printable;
}

QString errorText(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message());
}

// A rename of a to b with the purpose "in use" reads "update error: cannot rename a to b: <reason>
// (in use)".
QString writeFileErrorLine(const FileFailure& failure)
{
    QString path = printableLogPath(failure.path);
    if (!failure.to.isEmpty())
        path += QStringLiteral(" to ") + printableLogPath(failure.to);
    QString reason = errorText(failure.error);
    if (!failure.purpose.isEmpty())
        reason += QStringLiteral(" (") + failure.purpose + u')';
    return writeCannotLine(failure.action, path, reason);
}

void writeFileErrorLines(const std::vector<FileFailure>& failures)
{
    for (const FileFailure& failure : failures)
        writeFileErrorLine(failure);
}

QString writeFileErrorLine(const QString& action, const QString& path, const QString& reason)
{
    return writeCannotLine(action, printableLogPath(path), reason);
}

QString writePathErrorLine(const QString& path, const QString& problem)
{
    return writeUpdateLogLine(QStringLiteral("update error: ") + printableLogPath(path) + u' ' +
                              problem);
}

}  // namespace quendix
