/*
 * Runs whole updates in a scratch working directory against a local release server and checks what
 * signatures, versions and paths let through. Each test builds a Stage, publishes a correctly
 * signed release, spoils one thing if it tests a refusal, and then starts an Updater that trusts
 * the suite's release key. The refusal cases are rows of one table: each gives the step that
 * spoils the release, the finish count and the exact log. Their shared test compares the
 * installation before and after the run, so the snapshot has to come after the spoiling step.
 */
#include "minisign_tool.h"
#include "release_server.h"
#include "scratch_directory.h"
#include "standard_output_capture.h"
#include "update_run_capture.h"

#include <QuendixUpdater/run/updater.h>
#include <quendix/db/main_db.h>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace quendix::testing {
namespace {

// The 1.5 in both paths has to match the version that publishSignedRelease announces, and the
// expected logs below repeat these paths literally.
const QString executablePath = QStringLiteral("releases/1.5/Quendix.exe");
const QString commandsPath = QStringLiteral("releases/1.5/update_commands");
// Different sizes and fill letters, so a mix-up of old and new shows in the size as well as in the
// digest.
const QByteArray oldExecutable = patternBytes(150'000, 'o');
const QByteArray newExecutable = patternBytes(200'000, 'n');

// Every file and directory of the working directory, with a digest of each file's content
// (short enough to read in a failure message).
std::map<std::string, std::string> installation()
{
    // A sorted map, so two snapshots compare equal whatever order the entries were listed in.
    std::map<std::string, std::string> found;
    for (const QString& entry : ScratchWorkingDirectory::entries()) {
        const QByteArray content = fileContent(entry);
        // Sixteen of the 64 hex digits are kept, and the size stands before them; a directory gets
        // a fixed marker instead of a digest.
        found[entry.toStdString()] =
            QFileInfo(entry).isDir()
                ? std::string("<directory>")
                : std::to_string(content.size()) + " bytes, sha256 " +
                      QCryptographicHash::hash(content, QCryptographicHash::Sha256)
                          .toHex()
                          .left(16)
                          .toStdString();
    }
    return found;
}

// An installation of 1.0 and a server with a complete, correctly signed release 1.5.
struct Stage {
    // EXPECT instead of ASSERT, because a fatal assertion returns from its function and GoogleTest
    // doesn't allow that in a constructor. The relative paths below land in the scratch directory,
    // which as the first member is set up before this body runs.
    Stage()
    {
        EXPECT_TRUE(directory.isValid());
        EXPECT_FALSE(server.baseUrl().isEmpty()) << server.startError().toStdString();
        EXPECT_TRUE(QDir().mkdir(QStringLiteral("dbs")));
        mainDB registry;  // the registry exists before the run, as in any installation
        writeFile(QStringLiteral("Quendix.exe"), oldExecutable);
        writeFile(QStringLiteral("version"), "version=1.0");
    }

    // The order matters: members are destroyed in reverse, so the second server goes before the
    // one it was made from, and both go before the directory.
    ScratchWorkingDirectory directory;
    ReleaseServer server;
    // Null except in the redirect case. It is kept here so that the second server still answers
    // during the run, after the arranging function has returned.
    std::unique_ptr<ReleaseServer> elsewhere;
};

class TrustedReleaseTest : public ::testing::Test {
protected:
    // The keys are made once per suite, not per test. TrustedReleaseRefusal inherits this function
    // but is a suite of its own, so it gets a fresh pair.
    static void SetUpTestSuite()
    {
        key = new MinisignTool;
        otherKey = new MinisignTool;
    }
    static void TearDownTestSuite()
    {
        delete key;
        delete otherKey;
    }
    // A fatal failure here skips the test body, so no test runs with a key that could not be made.
    void SetUp() override
    {
        ASSERT_FALSE(key->publicKeyLine().isEmpty()) << key->error().toStdString();
        ASSERT_FALSE(otherKey->publicKeyLine().isEmpty()) << otherKey->error().toStdString();
    }

    // A failed ASSERT leaves only this helper, not the test that called it; a caller that must
    // stop wraps the call in ASSERT_NO_FATAL_FAILURE.
    static void publishSignedRelease(const ReleaseServer& server, const QByteArray& commands,
                                     const QByteArray& versionFile = "version=1.5\n")
    {
        ASSERT_TRUE(key->publishSigned(server, QStringLiteral("config/version"), versionFile))
            << key->error().toStdString();
        ASSERT_TRUE(key->publishSigned(server, commandsPath, commands));
        ASSERT_TRUE(key->publishSigned(server, executablePath, newExecutable));
    }

    // The default trust is evaluated at each call, thus after SetUpTestSuite has set the key.
    static Updater updaterFor(const ReleaseServer& server, ReleaseTrust trust = key->trust())
    {
        return Updater(server.baseUrl(), server.settings(), std::move(trust));
    }

    static inline MinisignTool* key = nullptr;
    static inline MinisignTool* otherKey = nullptr;
};

TEST_F(TrustedReleaseTest, ASignedReleaseInstallsInBothSignatureForms)
{
    Stage stage;
    const QByteArray data = patternBytes(500'000, 'd');
    publishSignedRelease(stage.server, "path::res\nfile::data/table.csv;res/table.csv;x\n");
    // The file listed in the commands gets the legacy form, the three files of the release the
    // default one, so a single run meets both.
    ASSERT_TRUE(
        key->publishSigned(stage.server, QStringLiteral("data/table.csv"), data, /*legacy=*/true));
    Updater updater = updaterFor(stage.server);

    const CapturedRun result = runUpdate(updater);

    EXPECT_EQ(result.finished, std::vector<int>{0});
    EXPECT_EQ(result.log, "");
    EXPECT_EQ(fileContent(QStringLiteral("res/table.csv")), data);
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), newExecutable);
    // Published with a line feed at its end, installed without one.
    EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.5");
    EXPECT_FALSE(
        ScratchWorkingDirectory::entries().join(u' ').contains(QStringLiteral(".quendix-update")));
}

// A release that must be refused; the installation must stay as it was.
struct Refusal {
    const char* name;
    // After the signed release is published; `key` is the release key, `otherKey` another one.
    std::function<void(Stage&, const MinisignTool& key, const MinisignTool& otherKey)> arrange;
    // In this table 2000 goes with a refused executable and 1000 with a refusal of anything else.
    int count;
    std::string log;
};

void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

const Refusal refusals[] = {
    {"TamperedExecutable",
     [](Stage& s, const MinisignTool&, const MinisignTool&) {
         // Published without signing, so the signature of the original content stays beside it.
         // The length is unchanged, so a size check would not notice.
         QByteArray tampered = newExecutable;
         tampered[100] = 'X';
         s.server.publish(executablePath, tampered);
     },
     2000, "signature check failed for releases/1.5/Quendix.exe: content does not match\n"},
    {"MissingSignature",
     [](Stage& s, const MinisignTool&, const MinisignTool&) {
         ASSERT_TRUE(QFile::remove(s.server.filePath(commandsPath + QStringLiteral(".minisig"))));
     },
     1000, "signature check failed for releases/1.5/update_commands: no signature file\n"},
    {"SignatureUnderAnotherKey",
     [](Stage& s, const MinisignTool&, const MinisignTool& otherKey) {
         // The content is the right one; the key alone is wrong.
         ASSERT_TRUE(otherKey.publishSigned(s.server, executablePath, newExecutable));
     },
     2000,
     "signature check failed for releases/1.5/Quendix.exe: not signed with the release key\n"},
    {"SignatureOfAnotherPath",
     [](Stage& s, const MinisignTool& key, const MinisignTool&) {
         // The commands are validly signed and lead the run to data/a.txt. That file is signed
         // with the right key too, but its signature names data/b.txt.
         ASSERT_TRUE(key.publishSigned(s.server, commandsPath, "file::data/a.txt;a.txt;x\n"));
         ASSERT_TRUE(key.publishSigned(s.server, QStringLiteral("data/a.txt"), "planted", false,
                                       QStringLiteral("data/b.txt")));
     },
     1000, "signature check failed for data/a.txt: signed for another path\n"},
    {"SignatureOfAnOlderRelease",
     [](Stage& s, const MinisignTool& key, const MinisignTool&) {
         ASSERT_TRUE(key.publishSigned(s.server, executablePath, patternBytes(180'000, 'v'), false,
                                       QStringLiteral("releases/1.2/Quendix.exe")));
     },
     2000, "signature check failed for releases/1.5/Quendix.exe: signed for another path\n"},
    {"DowngradeAtRunTime",
     [](Stage& s, const MinisignTool& key, const MinisignTool&) {
         // Everything about release 1.2 is validly signed, so the comparison with the installed
         // 1.5 is what has to refuse it.
         writeFile(QStringLiteral("version"), "version=1.5");
         ASSERT_TRUE(key.publishSigned(s.server, QStringLiteral("config/version"), "version=1.2"));
         ASSERT_TRUE(
             key.publishSigned(s.server, QStringLiteral("releases/1.2/update_commands"), ""));
         ASSERT_TRUE(key.publishSigned(s.server, QStringLiteral("releases/1.2/Quendix.exe"),
                                       newExecutable));
     },
     1000, "update refused: released version 1.2 is not newer than installed version 1.5\n"},
    {"VersionInf",
     [](Stage& s, const MinisignTool& key, const MinisignTool&) {
         // Taken as a floating-point number, inf would be newer than any installed version. The
         // log shows it read as 0.0 instead, which is not newer than 1.0.
         ASSERT_TRUE(key.publishSigned(s.server, QStringLiteral("config/version"), "version=inf"));
     },
     1000,
     "error floating\nupdate refused: released version 0.0 is not newer than installed version "
     "1.0\n"},
    {"CrossHostRedirect",
     [](Stage& s, const MinisignTool& key, const MinisignTool&) {
         // The same signed file on another server of the same authority, under a host name
         // that its certificate also holds: only the host tells the two apart.
         s.elsewhere =
             std::make_unique<ReleaseServer>(ReleaseServer::Certificate::Trusted, s.server);
         ASSERT_FALSE(s.elsewhere->baseUrl().isEmpty()) << s.elsewhere->startError().toStdString();
         ASSERT_TRUE(key.publishSigned(*s.elsewhere, executablePath, newExecutable));
         const QString target =
             s.elsewhere->repositoryUrl(executablePath)
                 .replace(QStringLiteral("//127.0.0.1:"), QStringLiteral("//localhost:"));
         // replace() changes nothing when it finds no match; the redirect would then differ in its
         // port and no longer test the host name.
         ASSERT_TRUE(target.contains(QStringLiteral("//localhost:")));
         s.server.setFault(executablePath, {{"redirect", target}});
     },
     2000, "download failed for releases/1.5/Quendix.exe: redirect to another server\n"},
    {"DotDotInARemotePath",
     [](Stage& s, const MinisignTool& key, const MinisignTool&) {
         // The file exists on the server, so the refusal comes from the path and not from a failed
         // download.
         s.server.publish(QStringLiteral("secret.txt"), "outside the data");
         ASSERT_TRUE(key.publishSigned(s.server, commandsPath,
                                       "path::d\nfile::data/../secret.txt;d/a.txt;x\n"));
     },
     1000, "remote path refused: data/../secret.txt\n"},
};

class TrustedReleaseRefusal : public TrustedReleaseTest,
                              public ::testing::WithParamInterface<Refusal> {};

TEST_P(TrustedReleaseRefusal, LeavesTheInstallationAsItWas)
{
    const Refusal& refusal = GetParam();
    Stage stage;
    ASSERT_NO_FATAL_FAILURE(publishSignedRelease(stage.server, "# nothing to do\n"));
    ASSERT_NO_FATAL_FAILURE(refusal.arrange(stage, *key, *otherKey));
    // Taken after arrange, because the downgrade case itself rewrites the installed version file.
    const std::map<std::string, std::string> before = installation();
    Updater updater = updaterFor(stage.server);

    const CapturedRun result = runUpdate(updater);

    // Braces make a vector of one element, the count; parentheses would make that many zeros.
    EXPECT_EQ(result.finished, std::vector<int>{refusal.count});
    EXPECT_EQ(result.log, refusal.log);
    // A staged file left behind would be an extra entry and fail this too.
    EXPECT_EQ(installation(), before);
}

INSTANTIATE_TEST_SUITE_P(Refusals, TrustedReleaseRefusal, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             // Becomes part of the test's name, so a row's name has to be unique
                             // and made of letters, digits or underscores.
                             return std::string(info.param.name);
                         });

TEST_F(TrustedReleaseTest, AKeyThatDoesNotParseRefusesEverything)
{
    Stage stage;
    // All signatures are valid here, so the missing key is the one reason to refuse.
    publishSignedRelease(stage.server, "");
    Updater updater = updaterFor(stage.server, ReleaseTrust{true, std::nullopt});

    // Starts at a value the call is not expected to return, so the 0.0 below must come from
    // get_new_version.
    double released = -1;
    const std::string log = standardOutputOf([&] { released = updater.get_new_version(); });

    EXPECT_EQ(released, 0.0);
    EXPECT_EQ(log,
              "signature check failed for config/version: the built-in release key is unusable\n");
}

}  // namespace
}  // namespace quendix::testing
