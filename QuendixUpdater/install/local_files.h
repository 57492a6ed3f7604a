#pragma once
// Files and directories of the working directory that the updater reads or creates. A
// replaced file is written beside its target and renamed over it only when complete.

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quendix {

// Creates `path` with its missing parents; an existing directory is success.
bool createDirectories(const QString& path);

// The file's content as UTF-8 text, or no value when it cannot be opened.
std::optional<QString> readTextFile(const QString& path);

// Replaces the file at `path` with `content`.
bool replaceFile(const QString& path, QByteArrayView content);

}  // namespace quendix
