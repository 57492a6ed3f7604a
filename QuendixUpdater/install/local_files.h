#pragma once
// Files and directories that the updater reads or creates. A replaced file is written beside
// its target and renamed over it only when complete.

#include <quendix/update/update_log.h>

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quendix {

// Creates `path` ("/" separated, relative to `root`) with its missing parents; an existing
// directory is success. A failure is logged, its line naming `path` as given.
FileStepResult createDirectories(const std::filesystem::path& root, const QString& path);

// A small file's content as UTF-8 text, read only from a regular file of at most `maxBytes`
// (a link, a FIFO or a device could block the reading or never end it), or why not.
struct TextFileReading {
    std::optional<QString> text;
    // When there is no text: "<path> is no regular file", "<path> is larger than <n> bytes" or
    // "<path> cannot be read: <the system's reason>"; empty for a missing file.
    QString problem;
};

TextFileReading readTextFile(const QString& path, std::uint64_t maxBytes);

// Replaces the file at `path` with `content`.
bool replaceFile(const QString& path, QByteArrayView content);

}  // namespace quendix
