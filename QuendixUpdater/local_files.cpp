/*
 * Does the update's file work with Qt path texts: it checks that a path stays inside the working
 * directory, creates directories, and reads, replaces or downloads files. Failure comes back only
 * as an empty value or false, so a caller that wants a cause in the log must word it itself.
 */
#include "local_files.h"

#include "file_replacement_sink.h"
#include "https_client.h"

#include <QFile>
#include <QSaveFile>

#include <filesystem>
#include <string>
#include <system_error>

namespace quendix {

namespace {

// Goes through char8_t because Windows reads a plain char path in the active code page, which
// would garble non-ASCII names.
std::filesystem::path toPath(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

QString fromPath(const std::filesystem::path& path) {
    const std::u8string utf8 = path.generic_u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(utf8.data()), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

// Works on the text alone: "a/../b" becomes "b" and passes, while "a/../../b" becomes "../b" and
// is refused.
std::optional<QString> pathInsideWorkingDirectory(const QString& localPath) {
    const std::filesystem::path path = toPath(localPath);
    // Both tests are needed on Windows, where "C:x" and "/x" are not absolute and yet leave the
    // working directory.
    if (path.has_root_name() || path.has_root_directory())
        return std::nullopt;
    const std::filesystem::path normal = path.lexically_normal();
    // In a normalised relative path ".." can stand only at the front, so the first element
    // decides.
    if (!normal.empty() && *normal.begin() == "..")
        return std::nullopt;
    return fromPath(normal);
}

bool createDirectories(const QString& path) {
    const std::filesystem::path directory = toPath(path);
    if (directory.empty() || directory == ".")
        return true;
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    // The result of create_directories is not used, since it is false for a directory that already
    // exists.
    return !error && std::filesystem::is_directory(directory, error);
}

std::optional<QString> readTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

bool replaceFile(const QString& path, QByteArrayView content) {
    QSaveFile file(path);
    // Without commit the QSaveFile drops its temporary file, so a short write leaves the target
    // untouched.
    return file.open(QIODevice::WriteOnly) && file.write(content.data(), content.size()) == content.size() &&
           file.commit();
}

bool downloadFile(const HttpsClient& client, const QString& url, const QString& path,
                  const std::function<void()>& onResponseBegun) {
    FileReplacementSink sink(path, onResponseBegun);
    return client.getStreamed(url, sink) && sink.commit();
}

}  // namespace quendix
