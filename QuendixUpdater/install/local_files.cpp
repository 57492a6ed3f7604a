/*
 * Creates directories, reads small text files and replaces files, reporting failures through
 * return values: a log line, a problem text or false.
 */
#include <QuendixUpdater/install/local_files.h>

#include <quendix/update/regular_file.h>
#include <quendix/update/staged_paths.h>
#include <quendix/update/update_log.h>

#include <QSaveFile>

#include <filesystem>
#include <string>
#include <system_error>

namespace quendix {

FileStepResult createDirectories(const std::filesystem::path& root, const QString& path)
{
    const std::filesystem::path relative = pathFromText(path);
    // An empty path or "." names the root itself, so nothing is created.
    if (relative.empty() || relative == ".")
        return {};
    const std::filesystem::path directory = root / relative;
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    // The second call reuses `error`, so a failed status query is reported with its own cause
    // below; only a clean "no" ends as "not a directory".
    if (!error && std::filesystem::is_directory(directory, error))
        return {};
    if (error)
        return {writeFileErrorLine({QStringLiteral("create directory"), path, error})};
    return {writeFileErrorLine(QStringLiteral("create directory"), path,
                               QStringLiteral("not a directory"))};
}

TextFileReading readTextFile(const QString& path, std::uint64_t maxBytes)
{
    using State = RegularFileContent::State;
    const RegularFileContent file =
        readRegularFile(pathFromText(path), static_cast<std::size_t>(maxBytes));
    switch (file.state) {
    case State::Read: return {QString::fromStdString(file.bytes), {}};
    // Leaves both members empty, which lets a caller tell a missing file from an unreadable one.
    case State::Missing: break;
    case State::NotRegular: return {std::nullopt, path + QStringLiteral(" is no regular file")};
    case State::TooLarge:
        return {std::nullopt, path + QStringLiteral(" is larger than %1 bytes").arg(maxBytes)};
    case State::Failed:
        return {std::nullopt, path + QStringLiteral(" cannot be read: ") + errorText(file.error)};
    }
    return {};
}

bool replaceFile(const QString& path, QByteArrayView content)
{
    QSaveFile file(path);
    // A failed or short write skips commit(), and QSaveFile then discards its temporary file,
    // leaving the old target as it was.
    return file.open(QIODevice::WriteOnly) &&
           file.write(content.data(), content.size()) == content.size() && file.commit();
}

}  // namespace quendix
