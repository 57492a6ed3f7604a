// Starts as the planning program does (recovery first), opens a registry in a temporary
// folder and shows one kit widget with what it read.

#include <quendix/db/main_db.h>
#include <quendix/elements/default_label1.h>
#include <quendix/update/installation_lock.h>
#include <quendix/update/update_recovery.h>

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QTemporaryDir folder;
    if (!folder.isValid())
        return 2;
    if (quendix::recoverInterruptedUpdate(folder.path().toStdString()) !=
        quendix::RecoveryOutcome::Consistent)
        return 1;
    const quendix::InstallationInUse inUse(folder.path().toStdString());
    if (!inUse.held())
        return 1;
    const quendix::mainDB registry(folder.filePath(QStringLiteral("main_db.sql")));
    if (!QFileInfo::exists(folder.filePath(QStringLiteral("main_db.sql"))))
        return 1;

    quendix::DefaultLabel1 label;
    label.setText(QStringLiteral("%1 Schuljahre").arg(registry.get_all_objects().size()));
    label.show();
    QApplication::processEvents();
    if (!label.isVisible() || label.text() != QStringLiteral("0 Schuljahre"))
        return 1;
    std::puts("widget: a kit label shown with the registry's contents");
    return 0;
}
