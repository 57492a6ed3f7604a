#include <quendix/update/update_log.h>

#include <QByteArray>

#include <cstdio>
#include <mutex>
#include <utility>

namespace quendix {

namespace {

thread_local UpdateLogListener* currentListener = nullptr;

void writeCannotLine(const QString& action, const QString& shownPath, const QString& reason)
{
    writeUpdateLogLine(QStringLiteral("update error: cannot ") + action + u' ' + shownPath +
                       QStringLiteral(": ") + reason);
}

}  // namespace

UpdateLogListener::UpdateLogListener(std::function<void(const QString& line)> listener)
    : listener(std::move(listener)), outer(currentListener)
{
    currentListener = this;
}

UpdateLogListener::~UpdateLogListener()
{
    currentListener = outer;
}

void writeUpdateLogLine(const QString& text)
{
    if (currentListener && currentListener->listener)
        currentListener->listener(text);
    static std::mutex lineMutex;
    QByteArray line = text.toUtf8();
    line.append('\n');
    const std::lock_guard lock(lineMutex);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

QString printableLogPath(const QString& path)
{
    QString printable;
    for (const QChar c : path) {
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

void writeFileErrorLine(const FileFailure& failure)
{
    QString path = printableLogPath(failure.path);
    if (!failure.to.isEmpty())
        path += QStringLiteral(" to ") + printableLogPath(failure.to);
    QString reason = errorText(failure.error);
    if (!failure.purpose.isEmpty())
        reason += QStringLiteral(" (") + failure.purpose + u')';
    writeCannotLine(failure.action, path, reason);
}

void writeFileErrorLines(const std::vector<FileFailure>& failures)
{
    for (const FileFailure& failure : failures)
        writeFileErrorLine(failure);
}

void writeFileErrorLine(const QString& action, const QString& path, const QString& reason)
{
    writeCannotLine(action, printableLogPath(path), reason);
}

void writePathErrorLine(const QString& path, const QString& problem)
{
    writeUpdateLogLine(QStringLiteral("update error: ") + printableLogPath(path) + u' ' + problem);
}

}  // namespace quendix
