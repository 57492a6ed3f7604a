#pragma once
// Files and directories of the working directory that the updater reads or creates. A
// replaced file is written beside its target and renamed over it only when complete.

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quendix {

// Creates `path` with its missing parents; an existing directory is success.
bool createDirectories(const QString& path);

// A file's content as UTF-8 text, or why it could not be read.
struct TextFileReading {
    std::optional<QString> text;
    QString error;  // the system's reason, when there is no text
};

TextFileReading readTextFile(const QString& path);

// Replaces the file at `path` with `content`.
bool replaceFile(const QString& path, QByteArrayView content);

}  // namespace quendix
