#pragma once
// Lines of the update's file work for the error log: the programs send standard output
// there once their start-up has redirected it.

#include <QString>
#include <QStringList>

#include <optional>
#include <system_error>
#include <vector>

namespace quendix {

// Writes `text` and a line end to standard output and flushes it; lines of several threads
// never interleave. Returns `text`, for a caller that hands the line on as a cause.
QString writeUpdateLogLine(const QString& text);
void writeUpdateLogLines(const QStringList& lines);

// `path` for a log line: control characters as \xNN, so that it stays one line.
QString printableLogPath(const QString& path);

// The system's own words for `error`, as a log line gives a cause.
QString errorText(const std::error_code& error);

// A file operation that failed, kept until its log line is written.
struct FileFailure {
    QString action;  // "remove", "write", "sync", "rename", ...
    QString path;    // as the line names it
    std::error_code error;
    QString to = {};       // where a rename was headed
    QString purpose = {};  // why a rename was made ("in use", "new file", "put back")
};

// A step of the update's file work: done, or the error-log line that names why not, written
// where it happened. A run takes its cause from this value rather than from the log.
struct FileStepResult {
    std::optional<QString> failure;

    [[nodiscard]] bool done() const { return !failure; }
};

// "update error: cannot <action> <path>[ to <to>]: <the system's words>[ (<purpose>)]", each
// path printable. Each writer returns the line it wrote.
QString writeFileErrorLine(const FileFailure& failure);
void writeFileErrorLines(const std::vector<FileFailure>& failures);

// The same with a cause in words of its own (a Qt file's, a database's).
QString writeFileErrorLine(const QString& action, const QString& path, const QString& reason);

// "update error: <path> <problem>", the path printable.
QString writePathErrorLine(const QString& path, const QString& problem);

}  // namespace quendix
