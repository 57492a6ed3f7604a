#pragma once
// Files and directories of the working directory that an update run creates or replaces.
// Replaced files are written beside their target under a temporary name and renamed over it
// only when complete, so a failure leaves the old file as it was and nothing behind.

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

namespace quendix {

class HttpsClient;

// Creates `path` with its missing parents; an existing directory is success.
bool createDirectories(const QString& path);

// The file's content as UTF-8 text, or no value when it cannot be opened.
std::optional<QString> readTextFile(const QString& path);

// Replaces the file at `path` with `content`.
bool replaceFile(const QString& path, QByteArrayView content);

// Streams `url` into the file at `path`. `onResponseBegun` runs once a successful response
// has begun, before the file is opened.
bool downloadFile(const HttpsClient& client, const QString& url, const QString& path,
                  const std::function<void()>& onResponseBegun);

}  // namespace quendix
