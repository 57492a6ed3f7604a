#pragma once
// The update application's lines for the error log.

#include <QStringView>

namespace quendix {

// Writes `text` and a line end to standard output (which the start-up sends to
// "logs/error.log") and flushes it. Lines from the window and worker threads never
// interleave.
void writeErrorLogLine(QStringView text);

}  // namespace quendix
