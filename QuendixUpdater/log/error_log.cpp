#include <QuendixUpdater/log/error_log.h>

#include <quendix/update/update_log.h>

#include <QString>

namespace quendix {

// One writer for the whole process, so that the update's file work and the application never
// interleave their lines.
void writeErrorLogLine(QStringView text)
{
    writeUpdateLogLine(text.toString());
}

}  // namespace quendix
