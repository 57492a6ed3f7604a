#include <QuendixUpdater/install/installation_check.h>

#include <QFileInfo>

namespace quendix {

bool isInstallation()
{
    return QFileInfo::exists(QStringLiteral("version")) ||
           QFileInfo::exists(QStringLiteral("update.journal")) ||
           QFileInfo::exists(QStringLiteral("Quendix.exe"));
}

QString notAnInstallationLine()
{
    return QStringLiteral(
        "update refused: the working directory holds neither version nor Quendix.exe, so it is "
        "no Quendix installation");
}

}  // namespace quendix
