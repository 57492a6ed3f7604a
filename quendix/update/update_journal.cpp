#include <quendix/update/update_journal.h>

#include <quendix/update/file_sync.h>

#include <QFile>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <system_error>

namespace quendix {

namespace {

// Raised whenever the layout changes, so an older program never misreads a newer journal.
constexpr int journalFormat = 1;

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
    Json files = Json::array();
    for (const StagedFile& file : journal.files)
        files.push_back({{"staged", utf8(file.staged)}, {"target", utf8(file.target)}});
    Json databases = Json::array();
    for (const JournalDatabaseGroup& group : journal.databases)
        databases.push_back(
            {{"paths", texts(group.paths)}, {"statements", texts(group.statements)}});
    return {{"format", journalFormat},
            {"version", utf8(journal.version)},
            {"marker", journal.marker},
            {"files", files},
            {"version_file", utf8(journal.versionFileContent)},
            {"databases", databases}};
}

UpdateJournal fromJson(const Json& json)
{
    if (json.at("format").get<int>() != journalFormat)
        throw std::runtime_error("unknown journal format");
    UpdateJournal journal;
    journal.version = text(json.at("version"));
    journal.marker = json.at("marker").get<std::int32_t>();
    for (const Json& file : json.at("files"))
        journal.files.push_back({text(file.at("staged")), text(file.at("target"))});
    journal.versionFileContent = text(json.at("version_file"));
    for (const Json& group : json.at("databases"))
        journal.databases.push_back({texts(group.at("paths")), texts(group.at("statements"))});
    return journal;
}

QString qtPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(text.data()),
                             static_cast<qsizetype>(text.size()));
}

bool writeSynced(const std::filesystem::path& path, const std::string& content)
{
    QFile file(qtPath(path));
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(content.data(), static_cast<qint64>(content.size())) ==
                             static_cast<qint64>(content.size());
    file.close();
    return written && syncFile(path);
}

}  // namespace

JournalReading readUpdateJournal(const std::filesystem::path& root)
{
    QFile file(qtPath(root / updateJournalFileName));
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {JournalState::Unreadable, {}};
    const QByteArray content = file.readAll();
    try {
        return {JournalState::Complete, fromJson(Json::parse(content.begin(), content.end()))};
    } catch (...) {
        return {JournalState::Unreadable, {}};
    }
}

bool writeUpdateJournal(const std::filesystem::path& root, const UpdateJournal& journal)
{
    const std::filesystem::path target = root / updateJournalFileName;
    std::filesystem::path staged = target;
    staged += stagedFileSuffix;
    std::error_code error;
    try {
        if (writeSynced(staged, toJson(journal).dump())) {
            std::filesystem::rename(staged, target, error);
            if (!error && syncDirectory(root))
                return true;
        }
    } catch (...) {
    }
    std::filesystem::remove(target, error);
    std::filesystem::remove(staged, error);
    return false;
}

bool removeUpdateJournal(const std::filesystem::path& root)
{
    std::error_code error;
    std::filesystem::remove(root / updateJournalFileName, error);
    return !error && syncDirectory(root);
}

}  // namespace quendix
