#include <QuendixUpdater/log/error_log.h>

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <mutex>

namespace quendix {

void writeErrorLogLine(QStringView text)
{
    static std::mutex lineMutex;
    QByteArray line = text.toUtf8();
    line.append('\n');
    const std::lock_guard lock(lineMutex);
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
    std::fflush(stdout);
}

}  // namespace quendix
