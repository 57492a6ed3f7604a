#pragma once
// Lines of the update's file work for the error log: the programs send standard output
// there once their start-up has redirected it.

#include <QString>

namespace quendix {

// Writes `text` and a line end to standard output and flushes it; lines of several threads
// never interleave.
void writeUpdateLogLine(const QString& text);

// `path` for a log line: control characters as \xNN, so that it stays one line.
QString printableLogPath(const QString& path);

}  // namespace quendix
