#include <QuendixUpdater/install/install_paths.h>

#include <quendix/update/staged_paths.h>

#include <QStringList>

#include <filesystem>
#include <system_error>

namespace quendix {

namespace {

namespace fs = std::filesystem;

const QString badCharacter = QStringLiteral("path with a character not allowed in file names");
const QString outside = QStringLiteral("path outside working directory");
const QString reservedName = QStringLiteral("path with a name reserved on Windows");
const QString ownFile = QStringLiteral("path of the installation's own files");
const QString unresolvable = QStringLiteral("path not resolvable");
const QString tooLong = QStringLiteral("path with a name too long to stage");

QString fromPath(const fs::path& path)
{
    const std::u8string utf8 = path.generic_u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(utf8.data()),
                             static_cast<qsizetype>(utf8.size()));
}

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

bool hasForbiddenCharacter(const QString& path)
{
    for (const QChar c : path)
        if (isControl(c) || QStringView(u"<>:\"|?*\\").contains(c))
            return true;
    return false;
}

// CON, PRN, AUX, NUL, COM0-9 and LPT0-9 (Windows also counts the superscript digits 1-3),
// whatever follows the first dot, and blanks before it, which Windows ignores.
bool isWindowsDeviceName(const QString& name)
{
    QString stem = name.section(u'.', 0, 0);
    while (stem.endsWith(u' '))
        stem.chop(1);
    stem = stem.toUpper();
    if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL")
        return true;
    if (stem.size() != 4 || !(stem.startsWith(u"COM") || stem.startsWith(u"LPT")))
        return false;
    const QChar digit = stem[3];
    return (digit >= u'0' && digit <= u'9') || digit == QChar(0xB9) || digit == QChar(0xB2) ||
           digit == QChar(0xB3);
}

bool hasReservedName(const fs::path& normal)
{
    for (const fs::path& part : normal) {
        const QString name = fromPath(part);
        if (name == u"." || name == u"..")
            continue;
        if (name.endsWith(u'.') || name.endsWith(u' ') || isWindowsDeviceName(name))
            return true;
    }
    return false;
}

bool leavesLexically(const fs::path& path, const fs::path& normal)
{
    return path.has_root_name() || path.has_root_directory() ||
           (!normal.empty() && *normal.begin() == "..");
}

bool isOwnFile(const fs::path& relative)
{
    QStringList parts;
    for (const fs::path& part : relative)
        parts << fromPath(part).toCaseFolded();
    if (parts.isEmpty() || parts.front() == u".")
        return false;
    const QString& first = parts.front();
    if (first == u"dbs" || first == u"logs")
        return true;
    if (parts.size() == 1 &&
        (first == u"quendix.exe" || first == u"version" || first == u"update.journal" ||
         first == u"update.lock" || first == u"quendix.lock"))
        return true;
    return parts.back().endsWith(u".quendix-update") || parts.back().endsWith(u".quendix-old");
}

}  // namespace

InstallTarget confineToInstallation(const QString& localPath)
{
    if (hasForbiddenCharacter(localPath))
        return {{}, {}, badCharacter};
    const fs::path path = pathFromText(localPath);
    const fs::path normal = path.empty() ? fs::path(".") : path.lexically_normal();
    if (leavesLexically(path, normal))
        return {{}, {}, outside};
    if (hasReservedName(normal))
        return {{}, {}, reservedName};

    std::error_code error;
    const fs::path root = fs::canonical(fs::current_path(error), error);
    if (error)
        return {{}, {}, unresolvable};
    const fs::path resolved = fs::weakly_canonical(root / normal, error);
    if (error)
        return {{}, {}, unresolvable};
    const fs::path relative = resolved.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..")
        return {{}, {}, outside};
    if (isOwnFile(relative))
        return {{}, {}, ownFile};
    const QString relativeText = relative == "." ? QString() : fromPath(relative);
    if (isTooLongToStage(relativeText))
        return {{}, {}, tooLong};
    return {fromPath(resolved), relativeText, {}};
}

}  // namespace quendix
