#include <quendix/update/staging_record.h>

#include <quendix/update/file_moves.h>
#include <quendix/update/file_sync.h>
#include <quendix/update/staged_paths.h>
#include <quendix/update/update_journal.h>
#include <quendix/update/update_log.h>

#include "regular_file.h"

#include <QFile>
#include <QStringList>

#include <string_view>
#include <system_error>

namespace quendix {

namespace {

namespace fs = std::filesystem;

// Larger records are not the updater's: its own list a release's files.
constexpr std::size_t maxRecordBytes = 16 * 1024 * 1024;

fs::path recordPath(const fs::path& root)
{
    return root / stagingRecordFileName;
}

bool entryExists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Only complete lines count: a line cut short by a crash was never followed by its file.
QStringList recordedPaths(const fs::path& root)
{
    const RegularFileContent record = readRegularFile(recordPath(root), maxRecordBytes);
    if (record.state != RegularFileContent::State::Read)
        return {};
    QStringList lines = QString::fromUtf8(record.bytes).split(u'\n');
    lines.removeLast();
    return lines;
}

// Whatever the record says, only the updater's own names inside the installation are acted on.
bool isOwnStagedName(const QString& path)
{
    return isPlainRelativePath(path) && (path.endsWith(QString::fromLatin1(stagedFileSuffix)) ||
                                         path.endsWith(QString::fromLatin1(asideFileSuffix)));
}

// True when the recorded file is gone, or went back to its target.
bool clearRecorded(const fs::path& root, const QString& path)
{
    if (!isOwnStagedName(path) || !isInsideInstallation(root, path))
        return true;
    const fs::path file = root / pathFromText(path);
    if (!entryExists(file))
        return true;
    if (path.endsWith(QString::fromLatin1(stagedFileSuffix)))
        return !removeFile(file);
    const QString target =
        path.chopped(static_cast<qsizetype>(std::string_view(asideFileSuffix).size()));
    const fs::path targetFile = root / pathFromText(target);
    return entryExists(targetFile) ? !removeFile(file) : !moveFile(file, targetFile);
}

bool rewriteRecord(const fs::path& root, const QStringList& paths)
{
    QFile file(textFromPath(recordPath(root)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    for (const QString& path : paths)
        file.write((path + u'\n').toUtf8());
    file.close();
    return file.error() == QFileDevice::NoError && syncFile(recordPath(root));
}

}  // namespace

bool recordStagedFile(const fs::path& root, const QString& relative)
{
    // Appended to only as a regular file: a link planted at its name goes first.
    std::error_code error;
    const fs::file_type type = fs::symlink_status(recordPath(root), error).type();
    if (type != fs::file_type::not_found && type != fs::file_type::regular)
        removeFile(recordPath(root));
    QFile file(textFromPath(recordPath(root)));
    const QByteArray line = (relative + u'\n').toUtf8();
    const bool written =
        file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(line) == line.size();
    file.close();
    if (written && file.error() == QFileDevice::NoError && syncFile(recordPath(root)) &&
        syncDirectory(root))
        return true;
    writeUpdateLogLine(QStringLiteral("update error: cannot write ") +
                       QString::fromLatin1(stagingRecordFileName) + QStringLiteral(": ") +
                       file.errorString());
    return false;
}

void clearStagingRecord(const fs::path& root)
{
    fs::path journalTemporary = root / updateJournalFileName;
    journalTemporary += stagedFileSuffix;
    removeFile(journalTemporary);
    if (!entryExists(recordPath(root)))
        return;
    QStringList kept;
    for (const QString& path : recordedPaths(root))
        if (!clearRecorded(root, path))
            kept.push_back(path);
    if (kept.isEmpty())
        removeFile(recordPath(root));
    else
        rewriteRecord(root, kept);
    syncDirectory(root);
}

}  // namespace quendix
