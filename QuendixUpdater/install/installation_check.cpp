#include <QuendixUpdater/install/installation_check.h>

#include <quendix/update/file_moves.h>
#include <quendix/update/installation_layout.h>

#include <QFileInfo>

namespace quendix {

bool isInstallation()
{
    return isRegularFile(versionFileName) ||
           QFileInfo::exists(QString::fromLatin1(updateJournalFileName)) ||
           isRegularFile(executableFileName);
}

QString notAnInstallationLine()
{
    return QStringLiteral(
        "update refused: the working directory holds neither version nor Quendix.exe, so it is "
        "no Quendix installation");
}

}  // namespace quendix
