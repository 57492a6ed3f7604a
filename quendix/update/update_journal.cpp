#include <quendix/update/update_journal.h>

#include <quendix/update/file_moves.h>
#include <quendix/update/file_sync.h>
#include <quendix/update/update_log.h>

#include <QFile>

#include <nlohmann/json.hpp>

#include <optional>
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

Json toJson(const UpdateJournal& journal)
{
    Json databases = Json::array();
    for (const JournalDatabaseGroup& group : journal.databases)
        databases.push_back(
            {{"paths", texts(group.paths)}, {"statements", texts(group.statements)}});
    return {{"format", journalFormat},
            {"version", utf8(journal.version)},
            {"marker", journal.marker},
            {"files", texts(journal.files)},
            {"databases", databases}};
}

UpdateJournal fromJson(const Json& json)
{
    UpdateJournal journal;
    journal.version = text(json.at("version"));
    journal.marker = json.at("marker").get<std::int32_t>();
    journal.files = texts(json.at("files"));
    for (const Json& group : json.at("databases"))
        journal.databases.push_back({texts(group.at("paths")), texts(group.at("statements"))});
    return journal;
}

bool isDatabasePath(const QString& path)
{
    return isPlainRelativePath(path) && path.count(u'/') == 1 && path.startsWith(u"dbs/") &&
           path.endsWith(u".sql") && path.size() > 8;
}

// Why the journal's paths cannot be acted on; no value when every one is confined.
std::optional<QString> pathProblem(const UpdateJournal& journal)
{
    for (const QString& file : journal.files)
        if (!isPlainRelativePath(file) || isTooLongToStage(file))
            return QStringLiteral("a file outside the installation: ") + printableLogPath(file);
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
    const Json json = Json::parse(content.begin(), content.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return unreadable(QStringLiteral("not complete JSON"));
    const auto format = json.find("format");
    if (format == json.end() || !format->is_number_integer())
        return unreadable(QStringLiteral("no format number"));
    if (format->get<std::int64_t>() != journalFormat)
        return unreadable(QStringLiteral("unknown format %1").arg(format->get<std::int64_t>()));
    try {
        const UpdateJournal journal = fromJson(json);
        if (const std::optional<QString> problem = pathProblem(journal))
            return unreadable(*problem);
        return {JournalState::Complete, journal, {}};
    } catch (const Json::exception& failure) {
        return unreadable(QStringLiteral("malformed: ") + QString::fromUtf8(failure.what()));
    }
}

QString qtPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(text.data()),
                             static_cast<qsizetype>(text.size()));
}

// Created fresh: whatever lies at the name (a planted link included) goes first.
bool writeSynced(const std::filesystem::path& path, const std::string& content)
{
    if (removeFile(path))
        return false;
    QFile file(qtPath(path));
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
                         file.write(content.data(), static_cast<qint64>(content.size())) ==
                             static_cast<qint64>(content.size());
    file.close();
    return written && file.error() == QFileDevice::NoError && syncFile(path);
}

}  // namespace

JournalReading readUpdateJournal(const std::filesystem::path& root)
{
    QFile file(qtPath(root / updateJournalFileName));
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(QStringLiteral("cannot be opened: ") + file.errorString());
    if (file.size() > maxUpdateJournalBytes)
        return unreadable(QStringLiteral("larger than 16 MiB"));
    const QByteArray content = file.read(maxUpdateJournalBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return unreadable(QStringLiteral("cannot be read: ") + file.errorString());
    if (content.size() > maxUpdateJournalBytes)
        return unreadable(QStringLiteral("larger than 16 MiB"));
    return parsed(content);
}

bool writeUpdateJournal(const std::filesystem::path& root, const UpdateJournal& journal)
{
    const std::filesystem::path target = root / updateJournalFileName;
    std::filesystem::path staged = target;
    staged += stagedFileSuffix;
    try {
        if (writeSynced(staged, toJson(journal).dump()) && !moveFile(staged, target) &&
            syncDirectory(root))
            return true;
    } catch (const std::exception& failure) {
        writeUpdateLogLine(QStringLiteral("update error: update.journal: ") +
                           QString::fromUtf8(failure.what()));
    }
    removeFile(target);
    removeFile(staged);
    return false;
}

bool removeUpdateJournal(const std::filesystem::path& root)
{
    return !removeFile(root / updateJournalFileName) && syncDirectory(root);
}

}  // namespace quendix
