#include <quendix/update/staging_record.h>

#include <quendix/update/file_moves.h>
#include <quendix/update/file_sync.h>
#include <quendix/update/staged_paths.h>

#include "regular_file.h"

#include <QFile>
#include <QStringList>

#include <optional>
#include <string_view>
#include <system_error>

namespace quendix {

namespace {

namespace fs = std::filesystem;

// Larger records are not the updater's: its own list a release's files.
constexpr std::size_t maxRecordBytes = 16 * 1024 * 1024;

// The record as a log line names it.
const QString recordName = QString::fromLatin1(stagingRecordFileName);

// A recorded line and what it names: the file (none when the line is not the updater's own
// name), and the target that a side file goes back to when missing.
struct RecordedFile {
    QString line;
    fs::path file;
    std::optional<fs::path> target;
};

// Only complete lines count: a line cut short by a crash was never followed by its file.
QStringList recordedLines(const fs::path& record)
{
    const RegularFileContent content = readRegularFile(record, maxRecordBytes);
    if (content.state != RegularFileContent::State::Read)
        return {};
    QStringList lines = QString::fromUtf8(content.bytes).split(u'\n');
    lines.removeLast();
    return lines;
}

// Whatever the record says, only the updater's own names are acted on, and only inside the
// installation.
std::vector<RecordedFile> recordedFiles(const fs::path& root, const QStringList& lines)
{
    const QString staged = QString::fromLatin1(stagedFileSuffix);
    const QString aside = QString::fromLatin1(asideFileSuffix);
    std::vector<RecordedFile> files;
    for (const QString& line : lines) {
        RecordedFile& recorded = files.emplace_back();
        recorded.line = line;
        if (!isPlainRelativePath(line) || !(line.endsWith(staged) || line.endsWith(aside)))
            continue;
        recorded.file = root / pathFromText(line);
        if (line.endsWith(aside))
            recorded.target = root / pathFromText(line.chopped(aside.size()));
    }
    return files;
}

}  // namespace

FileStepResult recordStagedFile(const fs::path& root, const QString& relative)
{
    const fs::path record = root / stagingRecordFileName;
    QFile file(record);
    // Appended to only as a regular file: a link planted at its name goes first.
    std::error_code ignored;
    const fs::file_type type = fs::symlink_status(record, ignored).type();
    if (type != fs::file_type::not_found && type != fs::file_type::regular)
        removeFile(record);
    const QByteArray line = (relative + u'\n').toUtf8();
    const bool written =
        file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(line) == line.size();
    file.close();
    if (!written || file.error() != QFileDevice::NoError)
        return {writeFileErrorLine(QStringLiteral("write"), recordName, file.errorString())};
    std::error_code error = syncFile(record);
    if (!error)
        error = syncDirectory(root);
    if (error)
        return {writeFileErrorLine({QStringLiteral("write"), recordName, error})};
    return {};
}

std::vector<FileFailure> clearStagingRecord(const fs::path& root)
{
    const fs::path record = root / stagingRecordFileName;
    const QStringList lines = recordedLines(record);
    const std::vector<RecordedFile> files = recordedFiles(root, lines);
    const QString shownRoot = textFromPath(root);  // for a failure's log line
    std::vector<FileFailure> failures;
    if (const std::error_code error = removeFile(root / updateJournalTemporaryFileName))
        failures.push_back(
            {QStringLiteral("remove"), QString::fromLatin1(updateJournalTemporaryFileName), error});
    if (!entryExists(record))
        return failures;
    // What cannot go now stays recorded, in its order.
    QByteArray kept;
    for (const RecordedFile& recorded : files) {
        std::error_code error;
        if (!recorded.file.empty() && isInsideInstallation(root, recorded.file) &&
            entryExists(recorded.file))
            error = recorded.target && !entryExists(*recorded.target)
                        ? moveFile(recorded.file, *recorded.target)
                        : removeFile(recorded.file);
        if (!error)
            continue;
        // A running executable's side file waits for a later start; that is no failure.
        if (!isInUseRefusal(error))
            failures.push_back({QStringLiteral("remove"), recorded.line, error});
        kept += (recorded.line + u'\n').toUtf8();
    }
    // The record goes, and comes back with what stays, if anything does.
    std::error_code dropped = removeFile(record);
    if (!dropped && !kept.isEmpty())
        dropped = writeNewSynced(
            record, std::string_view(kept.constData(), static_cast<std::size_t>(kept.size())));
    if (dropped)
        failures.push_back({kept.isEmpty() ? QStringLiteral("remove") : QStringLiteral("write"),
                            recordName, dropped});
    if (const std::error_code error = syncDirectory(root))
        failures.push_back({QStringLiteral("sync"), shownRoot, error});
    return failures;
}

}  // namespace quendix
