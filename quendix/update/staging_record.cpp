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

void logCannot(const QString& what, const QString& path, const QString& why)
{
    writeUpdateLogLine(QStringLiteral("update error: cannot ") + what + u' ' +
                       printableLogPath(path) + QStringLiteral(": ") + why);
}

// Clear when the recorded file is gone, or went back to its target.
std::error_code clearRecorded(const fs::path& root, const QString& path)
{
    if (!isOwnStagedName(path) || !isInsideInstallation(root, path))
        return {};
    const fs::path file = root / pathFromText(path);
    if (!entryExists(file))
        return {};
    if (path.endsWith(QString::fromLatin1(stagedFileSuffix)))
        return removeFile(file);
    const QString target =
        path.chopped(static_cast<qsizetype>(std::string_view(asideFileSuffix).size()));
    const fs::path targetFile = root / pathFromText(target);
    return entryExists(targetFile) ? removeFile(file) : moveFile(file, targetFile);
}

// Why the record could not be rewritten; empty when it was.
QString rewriteRecord(const fs::path& root, const QStringList& paths)
{
    QByteArray content;
    for (const QString& path : paths)
        content += (path + u'\n').toUtf8();
    const std::error_code error = writeFreshSynced(
        recordPath(root),
        std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
    return error ? errorText(error) : QString();
}

// The record's content and its entry in the folder, made durable.
std::error_code syncRecord(const fs::path& root)
{
    if (const std::error_code error = syncFile(recordPath(root)))
        return error;
    return syncDirectory(root);
}

void dropRecord(const fs::path& root, const QStringList& kept)
{
    const QString record = QString::fromLatin1(stagingRecordFileName);
    if (kept.isEmpty()) {
        if (const std::error_code error = removeFile(recordPath(root)))
            logCannot(QStringLiteral("remove"), record, errorText(error));
    } else if (const QString why = rewriteRecord(root, kept); !why.isEmpty()) {
        logCannot(QStringLiteral("write"), record, why);
    }
    if (const std::error_code error = syncDirectory(root))
        logCannot(QStringLiteral("sync"), textFromPath(root), errorText(error));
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
    const QString record = QString::fromLatin1(stagingRecordFileName);
    if (!written || file.error() != QFileDevice::NoError) {
        logCannot(QStringLiteral("write"), record, file.errorString());
        return false;
    }
    if (const std::error_code error = syncRecord(root)) {
        logCannot(QStringLiteral("write"), record, errorText(error));
        return false;
    }
    return true;
}

void clearStagingRecord(const fs::path& root)
{
    const fs::path journalTemporary = updateJournalTemporary(root);
    if (const std::error_code error = removeFile(journalTemporary))
        logCannot(QStringLiteral("remove"), textFromPath(journalTemporary.filename()),
                  errorText(error));
    if (!entryExists(recordPath(root)))
        return;
    QStringList kept;
    for (const QString& path : recordedPaths(root)) {
        const std::error_code error = clearRecorded(root, path);
        if (!error)
            continue;
        // A running executable's side file waits for a later start; that is no failure.
        if (!isInUseRefusal(error))
            logCannot(QStringLiteral("remove"), path, errorText(error));
        kept.push_back(path);
    }
    dropRecord(root, kept);
}

}  // namespace quendix
