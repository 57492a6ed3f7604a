/*
 * Turns an UpdateJournal into JSON and back, and stores it under the installation root. Reading
 * takes the raw bytes through the format check, the field conversion and the path check; a problem
 * at one of these stages gives an Unreadable result with its reason, so Complete means that all of
 * them passed. Writing goes through a temporary file, and a write that fails removes both names
 * again. The conversion helpers let the JSON library's exceptions through, and parsed catches
 * them.
 */
#include <quendix/update/update_journal.h>

#include <quendix/update/file_moves.h>
#include <quendix/update/file_sync.h>
#include <quendix/update/update_log.h>

#include "regular_file.h"

#include <quendix/db/school_year_db.h>

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace quendix {

namespace {

// Raised whenever the layout changes, so an older program never misreads a newer journal.
constexpr int journalFormat = 2;

using Json = nlohmann::json;

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Throws Json::type_error when the value is not a string, which parsed reports as malformed.
QString text(const Json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

Json texts(const std::vector<QString>& values)
{
    Json list = Json::array();
    for (const QString& value : values)
        list.push_back(utf8(value));
    return list;
}

std::vector<QString> texts(const Json& list)
{
    std::vector<QString> values;
    for (const Json& value : list)
        values.push_back(text(value));
    return values;
}

// A file without a recorded content gives null rather than no entry, so that "staged" keeps one
// entry per file and the two lists match by index.
Json fingerprintJson(const std::optional<FileFingerprint>& staged)
{
    if (!staged)
        return nullptr;
    // The digest goes in as hex because dump throws on strings that are not valid UTF-8, which raw
    // digest bytes need not be.
    return {{"size", staged->size}, {"digest", staged->digest.toHex().toStdString()}};
}

std::optional<FileFingerprint> fingerprintFromJson(const Json& value)
{
    if (value.is_null())
        return std::nullopt;
    const std::string digest = value.at("digest").get<std::string>();
    return FileFingerprint{value.at("size").get<std::int64_t>(),
                           QByteArray::fromHex(QByteArray::fromStdString(digest))};
}

// The staged files' contents stand beside the list of files, which keeps the layout that
// earlier updaters and planning programs read: they complete such a journal as they always did.
Json toJson(const UpdateJournal& journal)
{
    Json files = Json::array();
    Json staged = Json::array();
    for (const JournalFile& file : journal.files) {
        files.push_back(utf8(file.path));
        staged.push_back(fingerprintJson(file.staged));
    }
    Json databases = Json::array();
    for (const JournalDatabaseGroup& group : journal.databases)
        databases.push_back(
            {{"paths", texts(group.paths)}, {"statements", texts(group.statements)}});
    return {{"format", journalFormat},  {"version", utf8(journal.version)},
            {"marker", journal.marker}, {"files", files},
            {"staged", staged},         {"databases", databases}};
}

UpdateJournal fromJson(const Json& json)
{
    UpdateJournal journal;
    journal.version = text(json.at("version"));
    journal.marker = json.at("marker").get<std::int32_t>();
    const Json& files = json.at("files");
    // A named object, so that both arms of the conditional below are lvalues and `staged` refers
    // to one of them without a copy.
    const Json noContents = Json::array();
    const Json& staged = json.contains("staged") ? json.at("staged") : noContents;
    // An empty or absent list means that no contents were recorded. Otherwise the lengths must
    // agree: three files with two contents would pair a file with nothing, so the whole journal is
    // refused.
    if (!staged.empty() && staged.size() != files.size())
        throw std::invalid_argument("staged contents do not match the files");
    for (std::size_t index = 0; index < files.size(); ++index)
        journal.files.emplace_back(
            text(files.at(index)),
            staged.empty() ? std::nullopt : fingerprintFromJson(staged.at(index)));
    for (const Json& group : json.at("databases"))
        journal.databases.push_back({texts(group.at("paths")), texts(group.at("statements"))});
    return journal;
}

// The registry or a school year's database: "dbs/<id>.sql" for an id that the data store
// accepts, so that every database a run opens can be recorded and recovered.
bool isDatabasePath(const QString& path)
{
    const QString prefix = QString::fromLatin1(databaseFolderName) + u'/';
    const QString suffix = QString::fromLatin1(databaseFileSuffix);
    if (path == QString::fromLatin1(registryDatabasePath))
        return true;
    // For "dbs/x.sql" the id is what lies between prefix and suffix: mid(4, 9 - 4 - 4) gives "x".
    // A further "/" or ".." would end up inside the id, so isPlainSchoolYearId has to turn it
    // down.
    return path.startsWith(prefix) && path.endsWith(suffix) &&
           isPlainSchoolYearId(
               path.mid(prefix.size(), path.size() - prefix.size() - suffix.size()));
}

// What the run's own confinement lets it replace: the executable, the version file, and
// paths that a command file may name (never the databases, the locks, the journal, the log
// or a staged or side file).
bool isReplaceableTarget(const QString& file)
{
    if (file == QString::fromLatin1(executableFileName) ||
        file == QString::fromLatin1(versionFileName))
        return true;
    return isPlainRelativePath(file) && !isTooLongToStage(file) && !hasWindowsReservedName(file) &&
           !isOwnInstallationFile(file);
}

// Why the journal's paths cannot be acted on; no value when every one is confined.
std::optional<QString> pathProblem(const UpdateJournal& journal)
{
    // Stops at the first path that fails, files before databases. The path comes from the
    // journal's text and may hold control characters, hence its printable form in the reason.
    for (const JournalFile& file : journal.files)
        if (!isReplaceableTarget(file.path))
            return QStringLiteral("a file the update may not replace: ") +
                   printableLogPath(file.path);
    for (const JournalDatabaseGroup& group : journal.databases)
        for (const QString& path : group.paths)
            if (!isDatabasePath(path))
                return QStringLiteral("a database outside dbs/: ") + printableLogPath(path);
    return std::nullopt;
}

JournalReading unreadable(const QString& problem)
{
    return {JournalState::Unreadable, {}, problem};
}

JournalReading parsed(const QByteArray& content)
{
    // With exceptions switched off, a journal cut short gives a discarded value instead of a
    // throw.
    const Json json = Json::parse(content.begin(), content.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return unreadable(QStringLiteral("not complete JSON"));
    const auto format = json.find("format");
    // The type is checked first because the get below stands outside the try block and would throw
    // for a string. A format of 2.0 is refused here too, as it is no integer.
    if (format == json.end() || !format->is_number_integer())
        return unreadable(QStringLiteral("no format number"));
    // Compared before any other field is read, so that a journal of another layout is reported by
    // its format number and not as malformed.
    if (format->get<std::int64_t>() != journalFormat)
        return unreadable(QStringLiteral("unknown format %1").arg(format->get<std::int64_t>()));
    try {
        const UpdateJournal journal = fromJson(json);
        // One path that fails refuses the whole journal; the others are not acted on without it.
        if (const std::optional<QString> problem = pathProblem(journal))
            return unreadable(*problem);
        return {JournalState::Complete, journal, {}};
    } catch (const Json::exception& failure) {
        return unreadable(QStringLiteral("malformed: ") + QString::fromUtf8(failure.what()));
    } catch (const std::invalid_argument& failure) {
        return unreadable(QStringLiteral("malformed: ") + QString::fromUtf8(failure.what()));
    }
}

// Written fresh and synced, renamed into place, and the rename made durable.
std::error_code writeInPlace(const std::filesystem::path& root, const std::string& content)
{
    // The order matters: the content is synced before the rename, so the final name never refers
    // to a half-written file, and the directory is synced last, so that the rename survives a
    // power loss. An error may leave the temporary file, or even the renamed journal, for
    // writeUpdateJournal to remove.
    const std::filesystem::path staged = updateJournalTemporary(root);
    if (const std::error_code error = writeFreshSynced(staged, content))
        return error;
    if (const std::error_code error = moveFile(staged, root / updateJournalFileName))
        return error;
    return syncDirectory(root);
}

}  // namespace

JournalReading readUpdateJournal(const std::filesystem::path& root)
{
    using State = RegularFileContent::State;
    const RegularFileContent file = readRegularFile(
        root / updateJournalFileName, static_cast<std::size_t>(maxUpdateJournalBytes));
    switch (file.state) {
    case State::Missing: return {};
    case State::NotRegular: return unreadable(QStringLiteral("not a regular file"));
    // The limit is spelled out here, while journalTooLargeLine computes it: a change of
    // maxUpdateJournalBytes needs this text changed as well.
    case State::TooLarge: return unreadable(QStringLiteral("larger than 16 MiB"));
    case State::Failed:
        return unreadable(QStringLiteral("cannot be read: ") + errorText(file.error));
    case State::Read: break;
    }
    return parsed(QByteArray::fromStdString(file.bytes));
}

// Serializes the whole journal to measure it. One that cannot be serialized counts as the largest
// possible size, so a comparison with maxUpdateJournalBytes finds it too large.
std::int64_t updateJournalBytes(const UpdateJournal& journal)
{
    try {
        return static_cast<std::int64_t>(toJson(journal).dump().size());
    } catch (const std::exception&) {
        return std::numeric_limits<std::int64_t>::max();
    }
}

QString journalTooLargeLine()
{
    return QStringLiteral("update error: update.journal would be larger than %1 MiB")
        .arg(maxUpdateJournalBytes / (1024 * 1024));
}

std::filesystem::path updateJournalTemporary(const std::filesystem::path& root)
{
    return root / updateJournalTemporaryFileName;
}

std::error_code writeUpdateJournal(const std::filesystem::path& root, const UpdateJournal& journal)
{
    std::error_code error;
    try {
        // Never one that its own recovery would refuse to read.
        const std::string content = toJson(journal).dump();
        // Exactly 16 MiB still passes. A larger journal returns before the disk is touched, so the
        // removals at the end are not reached.
        if (static_cast<std::int64_t>(content.size()) > maxUpdateJournalBytes) {
            writeUpdateLogLine(journalTooLargeLine());
            return std::make_error_code(std::errc::file_too_large);
        }
        error = writeInPlace(root, content);
        if (!error)
            return {};
    } catch (const std::exception& failure) {
        writeUpdateLogLine(QStringLiteral("update error: update.journal: ") +
                           QString::fromUtf8(failure.what()));
        error = std::make_error_code(std::errc::invalid_argument);
    }
    // Reached by a failed write and by an exception. The final name goes too, because the rename
    // may have succeeded and only the directory sync failed: the caller would take the commit as
    // not begun, while a later start would find the journal and carry it out.
    removeFile(root / updateJournalFileName);
    removeFile(updateJournalTemporary(root));
    return error;
}

std::error_code removeUpdateJournal(const std::filesystem::path& root)
{
    if (const std::error_code error = removeFile(root / updateJournalFileName))
        return error;
    // Without the sync, a power loss could bring the removed journal back, and the next start
    // would complete the update again.
    return syncDirectory(root);
}

}  // namespace quendix
