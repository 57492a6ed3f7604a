#pragma once
// The fixture of a whole update run: an installation in a scratch working directory and the
// local release server that offers it the next release.

#include "minisign_tool.h"
#include "release_server.h"
#include "scratch_directory.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <optional>
#include <utility>

namespace quendix::testing {

// What the installation holds before the run, and what the server offers from the start.
struct InstallationSetup {
    QByteArray executable;                                  // Quendix.exe
    std::optional<QByteArray> versionFile = "version=1.0";  // no value: no version file
    bool registry = false;  // dbs/main_db.sql exists before the run, as in a used installation
    // Published as config/version; no value where the test publishes it itself, e.g. signed.
    std::optional<QByteArray> releasedVersionFile = "version=1.5";
};

class InstallationAndServer : public ::testing::Test {
protected:
    explicit InstallationAndServer(InstallationSetup setup) : setup(std::move(setup)) {}

    // Derived fixtures that add to it call it first, inside ASSERT_NO_FATAL_FAILURE.
    void SetUp() override;

    ScratchWorkingDirectory directory;
    ReleaseServer server;

private:
    InstallationSetup setup;
};

// The same for a signed release, whose version file each test publishes signed itself: the
// installation has its registry, as any in use, and the release key is made once per suite.
class SignedInstallationAndServer : public InstallationAndServer {
protected:
    explicit SignedInstallationAndServer(QByteArray executable)
        : InstallationAndServer({.executable = std::move(executable),
                                 .registry = true,
                                 .releasedVersionFile = std::nullopt})
    {
    }
    static void SetUpTestSuite() { key = new MinisignTool; }
    static void TearDownTestSuite()
    {
        delete key;
        key = nullptr;
    }

    void SetUp() override;

    static inline MinisignTool* key = nullptr;
};

}  // namespace quendix::testing
