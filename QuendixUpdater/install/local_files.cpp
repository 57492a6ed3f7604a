#include <QuendixUpdater/install/local_files.h>

#include <quendix/update/staged_paths.h>
#include <quendix/update/update_log.h>

#include <QFile>
#include <QSaveFile>

#include <filesystem>
#include <string>
#include <system_error>

namespace quendix {

bool createDirectories(const QString& path)
{
    const std::filesystem::path directory = pathFromText(path);
    if (directory.empty() || directory == ".")
        return true;
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (!error && std::filesystem::is_directory(directory, error))
        return true;
    if (error)
        writeFileErrorLine({QStringLiteral("create directory"), path, error});
    else
        writeFileErrorLine(QStringLiteral("create directory"), path,
                           QStringLiteral("not a directory"));
    return false;
}

TextFileReading readTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, file.errorString()};
    const QByteArray content = file.readAll();
    // A read that fails midway (a disk error) yields no content either.
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt, file.errorString()};
    return {QString::fromUtf8(content), {}};
}

bool replaceFile(const QString& path, QByteArrayView content)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(content.data(), content.size()) == content.size() && file.commit();
}

}  // namespace quendix
