/*
 * Builds the staged and side names of an update's targets and judges paths by their text, without
 * touching the disk. A suffix is added to the relative text before the root is joined on, so a
 * target and its two companions lie in the same folder. The checks on names look at a path's
 * "/"-separated components, some at each of them and some only at the first or last.
 */
#include <quendix/update/staged_paths.h>

#include <quendix/db/main_db.h>
#include <quendix/db/school_year_db.h>

#include <QStringList>

#include <algorithm>
#include <string_view>

namespace quendix {

QString stagedPathFor(const QString& target)
{
    return target + QString::fromLatin1(stagedFileSuffix);
}

QString asidePathFor(const QString& target)
{
    return target + QString::fromLatin1(asideFileSuffix);
}

std::filesystem::path pathFromText(const QString& text)
{
    // Goes through char8_t because std::filesystem on Windows would read a plain char string in
    // the system's code page.
    const QByteArray bytes = text.toUtf8();
    return std::filesystem::path(std::u8string(bytes.begin(), bytes.end()));
}

QString textFromPath(const std::filesystem::path& path)
{
    const std::u8string text = path.generic_u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(text.data()),
                             static_cast<qsizetype>(text.size()));
}

InstallationPath installationPath(const std::filesystem::path& root, const QString& relative)
{
    const std::filesystem::path path = root / pathFromText(relative);
    return {relative, path, textFromPath(path)};
}

StagedTarget stagedTarget(const std::filesystem::path& root, const QString& relative)
{
    return {installationPath(root, relative), installationPath(root, stagedPathFor(relative)),
            installationPath(root, asidePathFor(relative))};
}

bool hasForbiddenCharacter(const QString& path)
{
    return std::any_of(path.begin(), path.end(),
                       [](QChar c) { return c != u'/' && !isFileNameCharacter(c); });
}

bool isTooLongToStage(const QString& path)
{
    // Counts UTF-8 bytes, not characters, and only those of the last component: "dir/ä.txt" counts
    // 6.
    return path.section(u'/', -1).toUtf8().size() > maxStageableNameBytes;
}

bool isPlainRelativePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/'))
        return false;
    if (hasForbiddenCharacter(path))
        return false;
    // The split keeps empty parts, so "a//b" and "a/" are refused here.
    for (const QString& part : path.split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u".." || part.endsWith(u'.') ||
            part.endsWith(u' '))
            return false;
    }
    return true;
}

bool hasWindowsReservedName(const QString& path)
{
    for (const QString& name : path.split(u'/')) {
        // Without this, "." and ".." would match the trailing dot test below and be reported as
        // reserved.
        if (name == u"." || name == u".." || name.isEmpty())
            continue;
        if (name.endsWith(u'.') || name.endsWith(u' ') || isWindowsDeviceName(name))
            return true;
    }
    return false;
}

// The data store names the registry's file itself; the update's name of it is the same.
static_assert(std::string_view(registryDatabasePath) == registryDatabaseFile);

bool isOwnInstallationFile(const QString& path)
{
    // Empty and "." parts are dropped, so "./dbs//x" is judged by "dbs" as its first part.
    QStringList parts = fileNameKey(path).split(u'/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    if (parts.isEmpty())
        return false;
    const auto is = [](const QString& part, const char* name) {
        return part == fileNameKey(QString::fromLatin1(name));
    };
    const QString& first = parts.front();
    if (is(first, databaseFolderName) || is(first, logFolderName))
        return true;
    // These names count only directly in the root: "version" matches, "sub/version" does not.
    if (parts.size() == 1 && std::any_of(ownRootFileNames.begin(), ownRootFileNames.end(),
                                         [&](const char* name) { return is(first, name); }))
        return true;
    // The suffixes, unlike the names above, count at any depth, but only at the end of the last
    // component.
    const QString& last = parts.back();
    return last.endsWith(fileNameKey(QString::fromLatin1(stagedFileSuffix))) ||
           last.endsWith(fileNameKey(QString::fromLatin1(asideFileSuffix)));
}

}  // namespace quendix
