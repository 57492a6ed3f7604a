// Fetching one release file into its staged file, against canned answers: what stays, which
// requests were made, and the failure a run takes from it (kind and cause line).

#include "fake_transport.h"
#include "minisign_tool.h"
#include "scratch_directory.h"
#include "standard_output_capture.h"
#include "step_failure_printer.h"

#include <QuendixUpdater/release/release_fetcher.h>
#include <QuendixUpdater/run/transfer_failure.h>

#include <quendix/update/file_moves.h>
#include <quendix/update/staged_paths.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace quendix::testing {
namespace {

namespace fs = std::filesystem;

// The one file that the cases fetch. Its signature is asked for under the same path with
// ".minisig" added.
const QString filePath = QStringLiteral("data/a.txt");
const QString signaturePath = filePath + QStringLiteral(".minisig");
const QByteArray content = patternBytes(25'000, 'a');  // three pieces

// The two keys are shared by the tests of a suite, while the directory and the transport are new
// for each test, so no served answer or recorded request carries over.
class ReleaseFetcherTest : public ::testing::Test {
protected:
    // Runs once for each suite built on this fixture, so the parameterized suite gets keys of its
    // own. The teardown resets both pointers in between.
    static void SetUpTestSuite()
    {
        key = std::make_unique<MinisignTool>();
        otherKey = std::make_unique<MinisignTool>();
    }
    static void TearDownTestSuite()
    {
        key.reset();
        otherKey.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // A key that could not be made in SetUpTestSuite() is reported here, with the tool's own
        // error, before a test uses it.
        ASSERT_FALSE(key->publicKeyLine().isEmpty()) << key->error().toStdString();
        ASSERT_FALSE(otherKey->publicKeyLine().isEmpty()) << otherKey->error().toStdString();
        // The staged file lies beside its target, so this folder must exist. The folder "missing"
        // is deliberately not made, which the StagedFileNotWritable case relies on.
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("data")));
    }

    [[nodiscard]] fs::path rootPath() const { return pathFromText(root.path()); }

    static std::unique_ptr<MinisignTool> key;
    static std::unique_ptr<MinisignTool> otherKey;
    QTemporaryDir root;
    FakeTransport transport;
};

std::unique_ptr<MinisignTool> ReleaseFetcherTest::key;
std::unique_ptr<MinisignTool> ReleaseFetcherTest::otherKey;

// The defaults describe a file that is delivered without a signature. Cases fill the fields by
// position, so one that expects a failure has to spell out everything before it, and a new field
// in the middle would shift the values of existing cases.
struct FetchCase {
    const char* name;
    bool signedBuild;
    // Sets up the answers before the fetch. It receives both keys so that a case can sign with the
    // one the fetcher does not trust.
    std::function<void(FakeTransport&, const MinisignTool& key, const MinisignTool& other)> serve;
    QString target = filePath;              // where the file is staged, below the root
    double boundRelease = 1.5;              // the release the fetcher checks signatures for
    std::uint64_t maxBytes = UINT64_MAX;    // the file's own cap
    std::uint64_t maxFileBytes = 1u << 30;  // the transport's cap
    // Compared with the whole failure, kind and cause line alike.
    StepResult failure = std::nullopt;      // none: the file is staged
    QStringList requests = {filePath};
};

void served(FakeTransport& transport, const MinisignTool&, const MinisignTool&)
{
    transport.serve(filePath, content);
}

// Uses a fatal assertion and therefore has to return void. The test body checks for such a failure
// before it goes on.
void signedBy(FakeTransport& transport, const MinisignTool& key, const MinisignTool&)
{
    ASSERT_TRUE(transport.serveSigned(key, filePath, content)) << key.error().toStdString();
}

// Builds the complete cause line, for example "download failed for data/a.txt: status 404". The
// path is a parameter because the request for the signature can fail as well.
StepFailure downloadFailed(const QString& path, const char* reason)
{
    return {RunFailure::DownloadFailed, QStringLiteral("download failed for ") + path +
                                            QStringLiteral(": ") + QString::fromUtf8(reason)};
}

// Names the file itself, not its signature, even where only the signature was requested.
StepFailure refused(const char* refusal)
{
    return {RunFailure::SignatureRefused, QStringLiteral("signature check failed for ") + filePath +
                                              QStringLiteral(": ") + QString::fromUtf8(refusal)};
}

// The signature comes first. Where it is already enough for a refusal, the expected list holds
// signaturePath alone, which proves that the body was never requested.
const QStringList signedRequests{signaturePath, filePath};

// Both size cases set a cap of 24,999, one byte below the 25,000 bytes of content, one as the
// file's own cap and one as the transport's. A wrong path, key or release shows in the signature
// alone; other content shows only after the body has come, so those cases expect both requests.
const FetchCase fetchCases[] = {
    {"Delivered", false, served},
    {"Missing", false, [](FakeTransport&, const MinisignTool&, const MinisignTool&) {}, filePath,
     1.5, UINT64_MAX, 1u << 30, downloadFailed(filePath, "status 404")},
    {"OverItsOwnCap", false, served, filePath, 1.5, 24'999, 1u << 30,
     downloadFailed(filePath, "too large")},
    {"OverTheFileCap", false, served, filePath, 1.5, UINT64_MAX, 24'999,
     downloadFailed(filePath, "too large")},
    {"BrokenOff", false,
     [](FakeTransport& transport, const MinisignTool&, const MinisignTool&) {
         // 12,000 bytes are more than one piece of 10,240, so the transfer breaks off in the
         // middle of the body and whatever was staged by then has to go.
         transport.breakAfter(filePath, content, 12'000);
     },
     filePath, 1.5, UINT64_MAX, 1u << 30, downloadFailed(filePath, "transfer incomplete")},
    {"Cancelled", false,
     [](FakeTransport& transport, const MinisignTool&, const MinisignTool&) {
         // A cancelled request counts as a stop of the run and carries no cause line.
         transport.fail(filePath, RequestFailure::Kind::Cancelled);
     },
     filePath, 1.5, UINT64_MAX, 1u << 30, StepFailure{RunFailure::Stopped, {}}},
    {"SignedDelivered", true, signedBy, filePath, 1.5, UINT64_MAX, 1u << 30, std::nullopt,
     signedRequests},
    {"LegacySignatureDelivered", true,
     [](FakeTransport& transport, const MinisignTool& key, const MinisignTool&) {
         ASSERT_TRUE(transport.serveSigned(key, filePath, content, {}, true));
     },
     filePath, 1.5, UINT64_MAX, 1u << 30, std::nullopt, signedRequests},
    {"NoSignatureFile",
     true,
     served,
     filePath,
     1.5,
     UINT64_MAX,
     1u << 30,
     refused("no signature file"),
     {signaturePath}},
    {"SignatureRequestFailed",
     true,
     [](FakeTransport& transport, const MinisignTool& key, const MinisignTool& other) {
         // The file is properly signed and only the request for its signature fails. That is a
         // failed download of the signature, unlike a signature file that does not exist, which is
         // a refusal.
         signedBy(transport, key, other);
         transport.fail(signaturePath, RequestFailure::Kind::ConnectTimeout);
     },
     filePath,
     1.5,
     UINT64_MAX,
     1u << 30,
     downloadFailed(signaturePath, "connect timeout"),
     {signaturePath}},
    {"SignatureOfOtherContent", true,
     [](FakeTransport& transport, const MinisignTool& key, const MinisignTool& other) {
         // The body is replaced after signing, so a genuine signature for 25,000 bytes meets a
         // body of 25,001.
         signedBy(transport, key, other);
         transport.serve(filePath, content + "x");
     },
     filePath, 1.5, UINT64_MAX, 1u << 30, refused("content does not match"), signedRequests},
    {"LegacySignatureOfOtherContent", true,
     [](FakeTransport& transport, const MinisignTool& key, const MinisignTool&) {
         ASSERT_TRUE(transport.serveSigned(key, filePath, content, {}, true));
         transport.serve(filePath, content + "x");
     },
     filePath, 1.5, UINT64_MAX, 1u << 30, refused("content does not match"), signedRequests},
    {"SignedForAnotherPath",
     true,
     [](FakeTransport& transport, const MinisignTool& key, const MinisignTool&) {
         // The signature fits the content and the key, but names data/b.txt. Without the check of
         // the path, one signed file could stand in for another.
         ASSERT_TRUE(transport.serveSigned(key, filePath, content, QStringLiteral("data/b.txt")));
     },
     filePath,
     1.5,
     UINT64_MAX,
     1u << 30,
     refused("signed for another path"),
     {signaturePath}},
    {"SignedWithAnotherKey",
     true,
     [](FakeTransport& transport, const MinisignTool&, const MinisignTool& other) {
         ASSERT_TRUE(transport.serveSigned(other, filePath, content));
     },
     filePath,
     1.5,
     UINT64_MAX,
     1u << 30,
     refused("not signed with the release key"),
     {signaturePath}},
    {"SignedForAnotherRelease",
     true,
     signedBy,
     filePath,
     1.6,
     UINT64_MAX,
     1u << 30,
     refused("signed for another release than 1.6"),
     {signaturePath}},
    // The body arrives, but its staged file cannot be created: the file's own line is the cause.
    {"StagedFileNotWritable", false, served, QStringLiteral("missing/a.txt"), 1.5, UINT64_MAX,
     1u << 30,
     StepFailure{RunFailure::CannotWrite,
                 QStringLiteral("update error: cannot write missing/a.txt.quendix-update: "
                                "No such file or directory")}},
};

class FetchToStagedTest : public ReleaseFetcherTest,
                          public ::testing::WithParamInterface<FetchCase> {};

void PrintTo(const FetchCase& fetchCase, std::ostream* out)
{
    *out << fetchCase.name;
}

TEST_P(FetchToStagedTest, KeepsOnlyACheckedCompleteFileAndNamesWhyNot)
{
    const FetchCase& c = GetParam();
    // Ends the test if the answers could not be set up, since a failed signing would otherwise
    // look like a failure of the fetcher.
    ASSERT_NO_FATAL_FAILURE(c.serve(transport, *key, *otherKey));
    transport.maxFileBytes = c.maxFileBytes;
    // An empty ReleaseTrust stands for a build without signatures, for which the cases expect no
    // signature request.
    ReleaseFetcher fetcher(transport, FakeTransport::addresses(),
                           c.signedBuild ? key->trust() : ReleaseTrust{});
    // The cases sign for 1.5, so a bound release of 1.6 must lead to a refusal.
    fetcher.bindToRelease(ReleaseAddresses::release(c.boundRelease));
    // For data/a.txt this is data/a.txt.quendix-update; the fetch never names the final file.
    const InstallationPath staged = installationPath(rootPath(), stagedPathFor(c.target));
    int begun = 0;

    FetchedFile fetched;
    const std::string log = standardOutputOf([&] {
        fetched = fetcher.fetchToStaged(
            filePath, staged, [&] { ++begun; }, c.maxBytes);
    });

    // A result is either staged or has a failure, never both and never neither.
    EXPECT_EQ(fetched.staged, !c.failure);
    // The false says that the run was not stopped, so the kind follows from the failure itself.
    EXPECT_EQ(transferFailure(fetched.failure, false), c.failure);
    EXPECT_EQ(transport.requestedPaths(), c.requests);
    if (c.failure) {
        EXPECT_FALSE(entryExists(staged.path)) << "nothing of a failed fetch stays";
        // Only the staged file's own failure is logged here; the run logs the rest.
        const bool fileFailure = c.failure->kind == RunFailure::CannotWrite;
        EXPECT_EQ(log, fileFailure ? c.failure->cause.toStdString() + "\n" : std::string());
    } else {
        EXPECT_EQ(fileContent(staged.text), content);
        // The content comes in three pieces, yet the callback may run only once for the file.
        EXPECT_EQ(begun, 1);
        EXPECT_EQ(log, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, FetchToStagedTest, ::testing::ValuesIn(fetchCases),
                         [](const ::testing::TestParamInfo<FetchCase>& info) {
                             return std::string(info.param.name);
                         });

// A signed build whose key does not parse believes no file and asks for none.
TEST_F(ReleaseFetcherTest, AnUnusableKeyRefusesEveryFile)
{
    // The file is there to be had, so the empty request list below shows that the fetcher did not
    // ask, not that the server had nothing.
    transport.serve(filePath, content);
    ReleaseFetcher fetcher(transport, FakeTransport::addresses(),
                           ReleaseTrust::fromPublicKeyText(u"not a key"));
    fetcher.bindToRelease(ReleaseAddresses::release(1.5));

    // The limit is well above the 25,000 bytes of content, so size cannot be the reason for the
    // failure.
    const FetchedText fetched = fetcher.fetchText(filePath, 100'000);

    EXPECT_FALSE(fetched.text.has_value());
    EXPECT_EQ(transferFailure(fetched.failure, false),
              StepResult(refused("the built-in release key is unusable")));
    EXPECT_TRUE(transport.requested().isEmpty());
}

// The run's stop wins over any other failure, and the cause stays the line that was logged.
TEST_F(ReleaseFetcherTest, AStopMakesAnyFailureStoppedAndLogsItsLineOnce)
{
    // Made by hand, without a fetch, because only the translation into a run's failure and its
    // logging are tested here.
    const FetchFailure missing{
        RequestFailure(RequestFailure::Kind::Status, 404), filePath, false, {}};
    StepResult failure;
    // The true reports a stopped run. It changes the kind to Stopped while the line about status
    // 404 stays both logged and kept as the cause.
    const std::string log = standardOutputOf([&] { failure = logTransferFailure(missing, true); });

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind, RunFailure::Stopped);
    EXPECT_EQ(failure->cause, QStringLiteral("download failed for data/a.txt: status 404"));
    EXPECT_EQ(log, "download failed for data/a.txt: status 404\n");
}

// The fake hands a body on as the HTTPS client does, which the sinks under test rely on.
TEST(FakeTransportContract, FeedsASinkAsTheClientDoes)
{
    // Accepts whatever it is given and records the calls, so the order of sizes and the number of
    // calls can be compared.
    struct RecordingSink final : BodySink {
        int begins = 0;
        int roomsAsked = 0;
        std::vector<qsizetype> pieces;
        bool begin() override
        {
            ++begins;
            return true;
        }
        bool write(QByteArrayView piece) override
        {
            pieces.push_back(piece.size());
            return true;
        }
        std::optional<std::span<char>> roomFor(std::uint64_t) override
        {
            ++roomsAsked;
            return std::nullopt;
        }
    };
    FakeTransport transport;
    transport.serve(filePath, content);
    RecordingSink sink;

    EXPECT_EQ(transport.getStreamed(FakeTransport::addresses().repositoryFile(filePath), sink).kind,
              RequestFailure::Kind::None);

    EXPECT_EQ(sink.begins, 1);
    // The body has to come through write() alone, without the sink being asked for room.
    EXPECT_EQ(sink.roomsAsked, 0);
    // 25,000 bytes split into 10,240, 10,240 and a remainder of 4,520, so a sink must cope with a
    // short last piece.
    EXPECT_EQ(sink.pieces, (std::vector<qsizetype>{10'240, 10'240, 4'520}));
}

}  // namespace
}  // namespace quendix::testing
