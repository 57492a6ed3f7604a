// Transfers that end early: resumed with a range request, begun again where the server
// cannot continue, and refused when incomplete; and the one log line of every failed transfer
// of a run.

#include "installation_and_server.h"
#include "minisign_tool.h"
#include "release_server.h"
#include "scratch_directory.h"
#include "update_run_capture.h"

#include <QuendixUpdater/release/release_fetcher.h>
#include <QuendixUpdater/run/updater.h>
#include <QuendixUpdater/transport/https_client.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonObject>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace quendix::testing {
namespace {

using Kind = RequestFailure::Kind;

// Bytes that Qt still held when a connection broke are lost with it, as many as its read
// buffer holds: so the cases state how many requests a transfer may take, never how many it
// took exactly.
constexpr qsizetype fileBytes = 240'000;

class RecordingSink final : public BodySink {
public:
    bool begin() override
    {
        ++begins;
        body.clear();
        if (onBegin)
            onBegin(begins);
        return true;
    }
    bool write(QByteArrayView piece) override
    {
        body.append(piece);
        return true;
    }

    int begins = 0;
    QByteArray body;
    std::function<void(int)> onBegin;
};

struct BreakCase {
    const char* name;
    QJsonObject fault;
    int maxResumes;
    bool arrives;
    int begins;  // 1: every later answer continued the body; 2: it was sent again in full
    Kind failure;
    // Answers that the fault allows the whole body in at best; every case breaks at least once.
    int leastRequests = 2;
};

void PrintTo(const BreakCase& c, std::ostream* out)
{
    *out << c.name;
}

class ServedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(server.baseUrl().isEmpty()) << server.startError().toStdString();
        server.publish(QStringLiteral("big"), content);
    }

    ReleaseServer server;
    const QByteArray content = patternBytes(fileBytes, 9);
};

class ResumedTransfer : public ServedFile, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(ResumedTransfer, ContinuesOrBeginsAgainWithinItsResumes)
{
    const BreakCase& c = GetParam();
    server.setFault(QStringLiteral("big"), c.fault);
    HttpsSettings settings = server.settings();
    settings.maxResumes = c.maxResumes;
    const HttpsClient client(settings);
    RecordingSink sink;

    EXPECT_EQ(client.getStreamed(server.repositoryUrl(QStringLiteral("big")), sink).kind,
              c.failure);
    const int requests = server.requestsFor(QStringLiteral("big"));
    EXPECT_GE(requests, c.leastRequests);
    EXPECT_LE(requests, 1 + c.maxResumes) << "asked again beyond its resumes";
    EXPECT_EQ(sink.begins, c.begins);
    if (c.arrives) {
        EXPECT_EQ(sink.body, content);
    } else {
        EXPECT_TRUE(content.startsWith(sink.body));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, ResumedTransfer,
    ::testing::Values(BreakCase{"DroppedOnceContinuesWhereItBroke",
                                {{"drop_after", 100'000}, {"once", true}},
                                3,
                                true,
                                1,
                                Kind::None},
                      BreakCase{"AServerWithoutRangesSendsItAgain",
                                {{"drop_after", 100'000}, {"once", true}, {"no_ranges", true}},
                                3,
                                true,
                                2,
                                Kind::None},
                      BreakCase{"AWeakETagLeavesTheDateToNameTheVersion",
                                {{"drop_after", 100'000}, {"once", true}, {"weak_etag", true}},
                                3,
                                true,
                                1,
                                Kind::None},
                      BreakCase{"WithoutETagOrDateItIsAskedForAgainWhole",
                                {{"drop_after", 100'000}, {"once", true}, {"no_validator", true}},
                                3,
                                true,
                                2,
                                Kind::None},
                      // Every answer a quarter of the file at most: four at least, however many
                      // bytes Qt lost at each break, and resumes to spare for such losses.
                      BreakCase{"ResumesUntilTheBodyIsWhole",
                                {{"drop_each_after", fileBytes / 4}},
                                8,
                                true,
                                1,
                                Kind::None,
                                4},
                      // Four answers of less than a quarter each can never make the whole file.
                      BreakCase{"NoResumeBeyondTheLimit",
                                {{"drop_each_after", fileBytes / 4 - 1}},
                                3,
                                false,
                                1,
                                Kind::Incomplete},
                      BreakCase{"AResumeThatBringsNothingEndsIt",
                                {{"drop_after", 100'000}},
                                3,
                                false,
                                1,
                                Kind::Incomplete}),
    ::testing::PrintToStringParamName());

// A file replaced between the break and the resume: the sink holds nothing of the old one.
// A server that honours If-Range sends the new file whole; one that ignores it sends the
// rest of the new file as a 206, whose validator differs from the one If-Range named, and
// the file is asked for again in full. The date names the version where the ETag is weak.
struct ChangeCase {
    const char* name;
    QJsonObject fault;
    friend void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }
};

class ChangedMeanwhile : public ServedFile, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedMeanwhile, IsTakenWholeInItsNewForm)
{
    QJsonObject fault = GetParam().fault;
    fault.insert(QStringLiteral("drop_after"), 100'000);
    fault.insert(QStringLiteral("once"), true);
    server.setFault(QStringLiteral("big"), fault);
    // Dated an hour back, so that the replacement differs by its Last-Modified second too.
    const QString served = server.filePath(QStringLiteral("big"));
    {
        QFile file(served);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
    }
    const QByteArray replacement = patternBytes(fileBytes, 3);
    const HttpsClient client(server.settings());
    RecordingSink sink;
    sink.onBegin = [&](int begins) {
        if (begins == 1)
            server.publish(QStringLiteral("big"), replacement);
    };

    EXPECT_EQ(client.getStreamed(server.repositoryUrl(QStringLiteral("big")), sink).kind,
              Kind::None);
    EXPECT_EQ(sink.begins, 2);
    EXPECT_EQ(sink.body, replacement);
}

INSTANTIATE_TEST_SUITE_P(
    Replacements, ChangedMeanwhile,
    ::testing::Values(ChangeCase{"IfRangeHonoured", {}},
                      ChangeCase{"IfRangeIgnoredETagDiffers", {{"ignore_if_range", true}}},
                      ChangeCase{"IfRangeIgnoredDateDiffers",
                                 {{"ignore_if_range", true}, {"weak_etag", true}}}),
    ::testing::PrintToStringParamName());

// Asking again for a changed file counts as a resume: a file that keeps changing cannot
// keep the transfer going, and the reason is named.
TEST_F(ServedFile, AChangedFileIsAskedForAgainOnlyWhileResumesRemain)
{
    server.setFault(QStringLiteral("big"),
                    {{"drop_after", 100'000}, {"once", true}, {"ignore_if_range", true}});
    HttpsSettings settings = server.settings();
    settings.maxResumes = 1;
    const HttpsClient client(settings);
    RecordingSink sink;
    sink.onBegin = [&](int) { server.publish(QStringLiteral("big"), patternBytes(fileBytes, 3)); };

    EXPECT_EQ(client.getStreamed(server.repositoryUrl(QStringLiteral("big")), sink).text(),
              QStringLiteral("file changed during the transfer"));
    EXPECT_EQ(sink.begins, 1);
}

// A body is complete only when its declared length arrived or its chunks ended with the last
// one; one that only a closed connection ends is refused, cut or not. Without resumes, so
// that the rule shows alone.
struct EndCase {
    const char* name;
    QJsonObject fault;
    Kind failure;
    friend void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }
};

class TransferEnd : public ServedFile, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TransferEnd, OnlyAWholeBodyArrives)
{
    const EndCase& c = GetParam();
    server.setFault(QStringLiteral("big"), c.fault);
    HttpsSettings settings = server.settings();
    settings.maxResumes = 0;
    const HttpsClient client(settings);
    RecordingSink sink;

    const bool arrives = c.failure == Kind::None;

    EXPECT_EQ(client.getStreamed(server.repositoryUrl(QStringLiteral("big")), sink).kind,
              c.failure);
    const Response<QByteArray> whole =
        client.getBytes(server.repositoryUrl(QStringLiteral("big")), fileBytes);
    EXPECT_EQ(whole.body.has_value(), arrives);
    EXPECT_EQ(whole.failure.kind, c.failure);
    if (arrives) {
        EXPECT_EQ(sink.body, content);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, TransferEnd,
    ::testing::Values(
        EndCase{"DeclaredLengthWhole", {}, Kind::None},
        EndCase{"DeclaredLengthCut", {{"drop_after", 100'000}}, Kind::Incomplete},
        EndCase{"DeclaredLengthClosedCleanlyBeforeItsEnd",
                {{"drop_after", 100'000}, {"close_notify", true}},
                Kind::Incomplete},
        EndCase{"ChunkedToTheLastChunk", {{"chunked", true}}, Kind::None},
        EndCase{"ChunkedCut", {{"chunked", true}, {"drop_after", 100'000}}, Kind::Incomplete},
        EndCase{"ChunkedClosedCleanlyBeforeTheLastChunk",
                {{"chunked", true}, {"drop_after", 100'000}, {"close_notify", true}},
                Kind::Incomplete},
        EndCase{
            "NoLengthClosedCleanly", {{"no_length", true}, {"close_notify", true}}, Kind::Unframed},
        EndCase{"NoLengthCut", {{"no_length", true}, {"drop_after", 100'000}}, Kind::Unframed}),
    ::testing::PrintToStringParamName());

// Fast enough for the speed window, yet below the floor that the whole transfer must keep
// once its grace time has passed; a small text file has its deadline instead. The window
// outlasts both transfers, so only the floor can end the first, however the drip is paced.
TEST_F(ServedFile, AStreamedBodyBelowTheAverageFloorIsGivenUp)
{
    server.setFault(QStringLiteral("big"), {{"drip", 0.05}});
    HttpsSettings settings = server.settings();
    settings.minimumBytesPerSecond = 1;
    settings.minimumSpeedWindow = std::chrono::seconds(15);
    settings.floorBytesPerSecond = 1000;
    settings.floorGrace = std::chrono::seconds(2);
    const HttpsClient client(settings);
    RecordingSink sink;

    EXPECT_EQ(client.getStreamed(server.repositoryUrl(QStringLiteral("big")), sink).text(),
              QStringLiteral("too slow on average"));
    EXPECT_EQ(sink.begins, 1);

    server.publish(QStringLiteral("short"),
                   "abcdefghijklmnopqrstuvwxyz1234567890abcdefghijklmnopqrstuvwx");
    server.setFault(QStringLiteral("short"), {{"drip", 0.05}});  // about 3 s at this pace
    settings.textDeadline = std::chrono::seconds(30);
    EXPECT_EQ(
        HttpsClient(settings).getText(server.repositoryUrl(QStringLiteral("short")), 1024).body,
        QStringLiteral("abcdefghijklmnopqrstuvwxyz1234567890abcdefghijklmnopqrstuvwx"));
}

// ---- Through an update run --------------------------------------------------------------

class ResumedRun : public InstallationAndServer {
protected:
    ResumedRun() : InstallationAndServer({.executable = "old", .releasedVersionFile = std::nullopt})
    {
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(InstallationAndServer::SetUp());
        ASSERT_FALSE(key.publicKeyLine().isEmpty()) << key.error().toStdString();
    }

    void publishRelease(const QByteArray& commands) const
    {
        ASSERT_TRUE(key.publishSigned(server, QStringLiteral("config/version"), "version=1.5"));
        ASSERT_TRUE(
            key.publishSigned(server, QStringLiteral("releases/1.5/update_commands"), commands));
        ASSERT_TRUE(
            key.publishSigned(server, QStringLiteral("releases/1.5/Quendix.exe"), newExecutable));
        ASSERT_TRUE(key.publishSigned(server, QStringLiteral("data/a.bin"), dataFile));
    }

    // The error count and what went to the error log.
    std::pair<int, std::string> run(ReleaseTrust trust) const
    {
        Updater updater(server.baseUrl(), server.settings(), std::move(trust));
        int errors = -1;
        QObject::connect(&updater, &Updater::update_finished, [&](int count) { errors = count; });
        ::testing::internal::CaptureStdout();
        updater.update();
        return {errors, withoutRunLines(::testing::internal::GetCapturedStdout())};
    }

    MinisignTool key;
    const QByteArray newExecutable = patternBytes(fileBytes, 'n');
    const QByteArray dataFile = patternBytes(fileBytes, 'd');
};

// The resumed part goes on through the same streamed signature check.
TEST_F(ResumedRun, ASignedReleaseDroppedOnceInEveryDownloadIsInstalled)
{
    ASSERT_NO_FATAL_FAILURE(publishRelease("file::data/a.bin;a.bin;x\n"));
    for (const char* path : {"data/a.bin", "releases/1.5/Quendix.exe"})
        server.setFault(QString::fromLatin1(path), {{"drop_after", fileBytes / 3}, {"once", true}});

    const auto [errors, log] = run(key.trust());

    EXPECT_EQ(errors, 0);
    EXPECT_EQ(log, "");
    EXPECT_EQ(fileContent(QStringLiteral("a.bin")), dataFile);
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), newExecutable);
}

struct FailedTransferCase {
    const char* name;
    const char* path;
    QJsonObject fault;
    int errors;
    const char* logged;
};

using FailedTransferParam = std::tuple<FailedTransferCase, bool>;  // the case, a signed build

// One word, so that the test's name and ctest's name for it are the same.
void PrintTo(const FailedTransferParam& param, std::ostream* out)
{
    *out << std::get<0>(param).name << (std::get<1>(param) ? "Signed" : "Unsigned");
}

class FailedTransferLog : public ResumedRun,
                          public ::testing::WithParamInterface<FailedTransferParam> {};

// Signed or not, the run logs the path and the reason of the transfer that failed it, once.
TEST_P(FailedTransferLog, NamesThePathAndTheReason)
{
    const auto& [c, signedBuild] = GetParam();
    ASSERT_NO_FATAL_FAILURE(publishRelease("file::data/a.bin;a.bin;x\n"));
    server.setFault(QString::fromLatin1(c.path), c.fault);

    const auto [errors, log] = run(signedBuild ? key.trust() : ReleaseTrust{});

    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(log, std::string(c.logged) + "\n");
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), "old");
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, FailedTransferLog,
    ::testing::Combine(
        ::testing::Values(
            FailedTransferCase{"CommandFileCut",
                               "releases/1.5/update_commands",
                               {{"drop_after", 10}},
                               1000,
                               "download failed for releases/1.5/update_commands: transfer "
                               "incomplete"},
            FailedTransferCase{"DataFileMissing",
                               "data/a.bin",
                               {{"status", 500}},
                               1000,
                               "download failed for data/a.bin: status 500"},
            FailedTransferCase{"ExecutableCutForGood",
                               "releases/1.5/Quendix.exe",
                               {{"drop_after", fileBytes / 2}},
                               2000,
                               "download failed for releases/1.5/Quendix.exe: transfer "
                               "incomplete"}),
        ::testing::Bool()),
    ::testing::PrintToStringParamName());

// A signature file that cannot be fetched is a failed transfer, not a missing signature.
TEST_F(ResumedRun, ASignatureFileThatDoesNotArriveIsNoMissingSignature)
{
    ASSERT_NO_FATAL_FAILURE(publishRelease("file::data/a.bin;a.bin;x\n"));
    server.setFault(QStringLiteral("data/a.bin.minisig"), {{"close", true}});

    const auto [errors, log] = run(key.trust());

    EXPECT_EQ(errors, 1000);
    EXPECT_EQ(log, "download failed for data/a.bin.minisig: transfer incomplete\n");
}

}  // namespace
}  // namespace quendix::testing
