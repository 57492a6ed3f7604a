#include <QuendixUpdater/install/install_paths.h>

#include <quendix/update/staged_paths.h>

#include <QStringList>

#include <filesystem>
#include <system_error>

namespace quendix {

namespace {

namespace fs = std::filesystem;

const QString badCharacter = QStringLiteral("path with a character not allowed in file names");
// A command file saved with CR LF line ends leaves a CR at the end of every `path` payload,
// which the logged path shows only as "\x0d": the refusal names the cause.
const QString crLfLineEnd = QStringLiteral(
    "path with a character not allowed in file names (a CR at its end: the "
    "command file has CR LF line ends; save it with LF)");
const QString outside = QStringLiteral("path outside working directory");
const QString reservedName = QStringLiteral("path with a name reserved on Windows");
const QString ownFile = QStringLiteral("path of the installation's own files");
const QString unresolvable = QStringLiteral("path not resolvable");
const QString tooLong = QStringLiteral("path with a name too long to stage");

}  // namespace

InstallTarget confineToInstallation(const fs::path& installationRoot, const QString& localPath)
{
    if (hasForbiddenCharacter(localPath))
        return {{}, {}, localPath.endsWith(u'\r') ? crLfLineEnd : badCharacter};
    const fs::path path = pathFromText(localPath);
    const fs::path normal = path.empty() ? fs::path(".") : path.lexically_normal();
    // A root, or a climb above the installation root, leaves it before any link is followed.
    if (path.has_root_name() || path.has_root_directory() ||
        (!normal.empty() && *normal.begin() == ".."))
        return {{}, {}, outside};
    if (hasWindowsReservedName(textFromPath(normal)))
        return {{}, {}, reservedName};

    std::error_code error;
    const fs::path root = fs::canonical(fs::absolute(installationRoot, error), error);
    if (error)
        return {{}, {}, unresolvable};
    const fs::path resolved = fs::weakly_canonical(root / normal, error);
    if (error)
        return {{}, {}, unresolvable};
    const fs::path relative = resolved.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..")
        return {{}, {}, outside};
    if (isOwnInstallationFile(textFromPath(relative)))
        return {{}, {}, ownFile};
    const QString relativeText = relative == "." ? QString() : textFromPath(relative);
    if (isTooLongToStage(relativeText))
        return {{}, {}, tooLong};
    return {textFromPath(resolved), relativeText, {}};
}

}  // namespace quendix
