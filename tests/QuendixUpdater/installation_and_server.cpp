/*
 * Puts on disk and on the server what the setup asks for, after checking that the scratch
 * directory and the server are usable.
 */
#include "installation_and_server.h"

#include <quendix/db/main_db.h>

#include <QDir>

namespace quendix::testing {

void InstallationAndServer::SetUp()
{
    ASSERT_TRUE(directory.isValid());
    ASSERT_FALSE(server.baseUrl().isEmpty()) << server.startError().toStdString();
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("dbs")));
    if (setup.registry) {
        // Lives for this block only; making it is what leaves the registry's file behind.
        const mainDB registry;
    }
    writeFile(QStringLiteral("Quendix.exe"), setup.executable);
    if (setup.versionFile)
        writeFile(QStringLiteral("version"), *setup.versionFile);
    if (setup.releasedVersionFile)
        server.publishVersion(*setup.releasedVersionFile);
}

void SignedInstallationAndServer::SetUp()
{
    ASSERT_FALSE(key->publicKeyLine().isEmpty()) << key->error().toStdString();
    // A fatal failure in the base only returns from there, so it is checked here.
    ASSERT_NO_FATAL_FAILURE(InstallationAndServer::SetUp());
}

}  // namespace quendix::testing
