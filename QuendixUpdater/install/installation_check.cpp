/*
 * Recognises an installation folder by any one of three files in its root and supplies the refusal
 * text for other folders.
 */
#include <QuendixUpdater/install/installation_check.h>

#include <quendix/update/file_moves.h>
#include <quendix/update/installation_layout.h>
#include <quendix/update/staged_paths.h>

#include <QFileInfo>

namespace quendix {

bool isInstallation(const std::filesystem::path& root)
{
    // The journal only has to exist, so an interrupted update still qualifies with both other
    // files gone.
    return isRegularFile(root / versionFileName) ||
           QFileInfo::exists(textFromPath(root / updateJournalFileName)) ||
           isRegularFile(root / executableFileName);
}

QString notAnInstallationLine()
{
    return QStringLiteral(
        "update refused: the working directory holds neither version nor Quendix.exe, so it is "
        "no Quendix installation");
}

}  // namespace quendix
