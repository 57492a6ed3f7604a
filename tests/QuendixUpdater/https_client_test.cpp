#include "release_server.h"
#include "resident_memory.h"
#include "scratch_directory.h"

#include <QuendixUpdater/transport/https_client.h>

#include <gtest/gtest.h>

#include <QJsonObject>

#include <atomic>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

namespace quendix::testing {
namespace {

using namespace std::chrono_literals;
using Kind = RequestFailure::Kind;

// Ample for every text these tests read whole, unless a test is about the cap itself.
constexpr std::uint64_t textCap = 1024 * 1024;

// Records what a transfer handed over, and in which order.
class RecordingSink final : public BodySink {
public:
    bool begin() override
    {
        ++begins;
        beganBeforeFirstPiece = body.isEmpty();
        return true;
    }
    bool write(QByteArrayView piece) override
    {
        largestPiece = std::max(largestPiece, piece.size());
        body.append(piece);
        return true;
    }

    int begins = 0;
    bool beganBeforeFirstPiece = false;
    qsizetype largestPiece = 0;
    QByteArray body;
};

QString fileUrl(const ReleaseServer& server, const QString& repositoryPath)
{
    return server.baseUrl() + QStringLiteral("/raw/branch/master/") + repositoryPath;
}

class HttpsClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(server.baseUrl().isEmpty()) << server.startError().toStdString();
    }

    ReleaseServer server;
};

TEST_F(HttpsClientTest, ReadsTheWholeBodyAsText)
{
    server.publishVersion("version=1.6\r\nnote=\xC3\xBC");
    const HttpsClient client(server.settings());

    EXPECT_EQ(client.getText(fileUrl(server, QStringLiteral("config/version")), textCap).body,
              QString::fromUtf8("version=1.6\r\nnote=\xC3\xBC"));
}

TEST_F(HttpsClientTest, StreamsTheBodyInPiecesOfAtMost10240Bytes)
{
    const QByteArray content = patternBytes(300'000, 7);
    server.publish(QStringLiteral("data/big.bin"), content);
    const HttpsClient client(server.settings());
    RecordingSink sink;

    ASSERT_EQ(client.getStreamed(fileUrl(server, QStringLiteral("data/big.bin")), sink).kind,
              Kind::None);
    EXPECT_EQ(sink.begins, 1);
    EXPECT_TRUE(sink.beganBeforeFirstPiece);
    EXPECT_LE(sink.largestPiece, 10240);
    EXPECT_GT(sink.largestPiece, 0);
    EXPECT_EQ(sink.body, content);
}

TEST_F(HttpsClientTest, AnEmptySuccessfulBodyStillBegins)
{
    server.publish(QStringLiteral("empty"), QByteArray());
    const HttpsClient client(server.settings());
    RecordingSink sink;

    EXPECT_EQ(client.getStreamed(fileUrl(server, QStringLiteral("empty")), sink).kind, Kind::None);
    EXPECT_EQ(sink.begins, 1);
    EXPECT_EQ(client.getText(fileUrl(server, QStringLiteral("empty")), textCap).body, QString());
}

TEST_F(HttpsClientTest, AFailureStatusIsNoResponseAndItsBodyReachesNobody)
{
    server.publish(QStringLiteral("present"), "content");
    const HttpsClient client(server.settings());
    for (const int status : {404, 500, 403, 304}) {
        SCOPED_TRACE(status);
        server.setFault(QStringLiteral("present"), {{"status", status}});
        RecordingSink sink;

        EXPECT_EQ(client.getStreamed(fileUrl(server, QStringLiteral("present")), sink).text(),
                  QStringLiteral("status %1").arg(status));
        EXPECT_EQ(sink.begins, 0);
        EXPECT_TRUE(sink.body.isEmpty());
        const Response<QString> response =
            client.getText(fileUrl(server, QStringLiteral("present")), textCap);
        EXPECT_EQ(response.body, std::nullopt);
        EXPECT_EQ(response.failure.text(), QStringLiteral("status %1").arg(status));
    }
    EXPECT_EQ(client.getText(fileUrl(server, QStringLiteral("missing")), textCap).body,
              std::nullopt);
}

TEST_F(HttpsClientTest, FollowsARedirectAndStreamsOnlyTheFinalBody)
{
    server.publish(QStringLiteral("new/place"), "moved content");
    server.setFault(QStringLiteral("old/place"), {{"redirect", "mid/place"}});
    server.setFault(QStringLiteral("mid/place"), {{"redirect", "new/place"}});
    const HttpsClient client(server.settings());
    RecordingSink sink;

    EXPECT_EQ(client.getStreamed(fileUrl(server, QStringLiteral("old/place")), sink).text(),
              QStringLiteral("no failure"));
    EXPECT_EQ(sink.begins, 1);
    EXPECT_EQ(sink.body, "moved content");
}

// Both servers share one authority and their certificates name 127.0.0.1 and localhost, so
// only the address of the redirect target decides: its scheme, host and port must be the
// release server's own.
TEST_F(HttpsClientTest, ARedirectIsFollowedOnlyOnTheReleaseServerItself)
{
    ReleaseServer elsewhere(ReleaseServer::Certificate::Trusted, server);
    ASSERT_FALSE(elsewhere.baseUrl().isEmpty()) << elsewhere.startError().toStdString();
    elsewhere.publish(QStringLiteral("file"), "from the other port");
    server.publish(QStringLiteral("file"), "from the release server");
    const QString sameServer = server.repositoryUrl(QStringLiteral("file"));
    const QString otherPort = elsewhere.repositoryUrl(QStringLiteral("file"));
    const QString otherHost =
        QString(sameServer).replace(QStringLiteral("//127.0.0.1:"), QStringLiteral("//localhost:"));
    const QString plainHttp =
        QString(sameServer).replace(QStringLiteral("https://"), QStringLiteral("http://"));
    ASSERT_NE(sameServer, otherHost);
    ASSERT_NE(sameServer, plainHttp);
    const HttpsClient client(server.settings());
    const std::pair<QString, std::optional<QString>> cases[] = {
        {sameServer, QStringLiteral("from the release server")},
        {otherPort, std::nullopt},
        {otherHost, std::nullopt},
        {plainHttp, std::nullopt},
        {QStringLiteral("https://LOCALHOST:1/x"), std::nullopt},
    };
    for (const auto& [target, expected] : cases) {
        SCOPED_TRACE(target.toStdString());
        server.setFault(QStringLiteral("moved"), {{"redirect", target}});
        const Response<QString> response =
            client.getText(fileUrl(server, QStringLiteral("moved")), textCap);
        EXPECT_EQ(response.body, expected);
        EXPECT_EQ(response.failure.text(), expected ? QStringLiteral("no failure")
                                                    : QStringLiteral("redirect to another server"));
    }
    // Direct requests to another server are no redirect and stay possible.
    EXPECT_EQ(client.getText(otherPort, textCap).body,
              std::optional<QString>(QStringLiteral("from the other port")));
}

TEST_F(HttpsClientTest, ARedirectLoopEndsAsTooManyRedirects)
{
    server.setFault(QStringLiteral("loop"), {{"redirect", "loop"}});
    server.setFault(QStringLiteral("ping"), {{"redirect", "pong"}});
    server.setFault(QStringLiteral("pong"), {{"redirect", "ping"}});
    const HttpsClient client(server.settings());
    for (const QString& path : {QStringLiteral("loop"), QStringLiteral("ping")}) {
        SCOPED_TRACE(path.toStdString());
        RecordingSink sink;

        EXPECT_EQ(client.getStreamed(fileUrl(server, path), sink).text(),
                  QStringLiteral("too many redirects"));
        EXPECT_EQ(sink.begins, 0);
        const Response<QString> response = client.getText(fileUrl(server, path), textCap);
        EXPECT_EQ(response.body, std::nullopt);
        EXPECT_EQ(response.failure.text(), QStringLiteral("too many redirects"));
    }
}

// Every answer breaks at the same byte, so resuming brings nothing. How many bytes reach the
// sink before a break depends on what Qt still held, so only the limits are stated.
TEST_F(HttpsClientTest, AConnectionDroppedMidwayFails)
{
    const QByteArray content = patternBytes(100'000, 1);
    server.publish(QStringLiteral("big"), content);
    server.setFault(QStringLiteral("big"), {{"drop_after", 50'000}});
    const HttpsSettings settings = server.settings();
    const HttpsClient client(settings);
    RecordingSink sink;

    EXPECT_EQ(client.getStreamed(fileUrl(server, QStringLiteral("big")), sink).kind,
              Kind::Incomplete);
    EXPECT_LE(server.requestsFor(QStringLiteral("big")), 1 + settings.maxResumes);
    EXPECT_TRUE(content.startsWith(sink.body));
    EXPECT_LE(sink.body.size(), 50'000);
    EXPECT_EQ(client.getText(fileUrl(server, QStringLiteral("big")), textCap).body, std::nullopt);
}

TEST_F(HttpsClientTest, ASinkThatRefusesCancelsTheTransfer)
{
    server.publish(QStringLiteral("big"), patternBytes(100'000, 2));
    const HttpsClient client(server.settings());

    class RefusingSink final : public BodySink {
    public:
        bool begin() override { return true; }
        bool write(QByteArrayView) override { return ++pieces < 3; }
        int pieces = 0;
    } sink;

    EXPECT_EQ(client.getStreamed(fileUrl(server, QStringLiteral("big")), sink).kind,
              Kind::NotTaken);
    EXPECT_EQ(sink.pieces, 3);
}

// The body arrives in blocks of many pieces: a cancel between two of them ends the transfer
// there, the rest of the block reaches nobody, and later requests fail at once.
TEST_F(HttpsClientTest, ACancelBetweenTwoPiecesEndsTheTransferAtOnce)
{
    server.publish(QStringLiteral("big"), patternBytes(300'000, 4));
    std::atomic<bool> cancel{false};
    HttpsClient client(server.settings());
    client.setCancelFlag(&cancel);

    class CancellingSink final : public BodySink {
    public:
        explicit CancellingSink(std::atomic<bool>& flag) : flag(flag) {}
        bool begin() override { return true; }
        bool write(QByteArrayView) override
        {
            if (++pieces == 2)
                flag = true;
            return true;
        }
        std::atomic<bool>& flag;
        int pieces = 0;
    } sink(cancel);

    EXPECT_EQ(client.getStreamed(fileUrl(server, QStringLiteral("big")), sink).kind,
              Kind::Cancelled);
    EXPECT_EQ(sink.pieces, 2);
    const Response<QString> response =
        client.getText(fileUrl(server, QStringLiteral("big")), textCap);
    EXPECT_EQ(response.body, std::nullopt);
    EXPECT_EQ(response.failure.kind, Kind::Cancelled);
}

TEST_F(HttpsClientTest, OnlyTheConfiguredAuthorityIsTrusted)
{
    server.publish(QStringLiteral("config/version"), "version=1.0");
    const HttpsSettings systemAuthorities{QByteArray(), 20s, 20s};

    EXPECT_EQ(HttpsClient(systemAuthorities)
                  .getText(fileUrl(server, QStringLiteral("config/version")), textCap)
                  .body,
              std::nullopt);
}

TEST(HttpsClientCertificates, ACertificateThatFailsVerificationIsNoResponse)
{
    for (const auto certificate :
         {ReleaseServer::Certificate::Untrusted, ReleaseServer::Certificate::WrongHost}) {
        ReleaseServer server(certificate);
        ASSERT_FALSE(server.baseUrl().isEmpty()) << server.startError().toStdString();
        server.publish(QStringLiteral("file"), "content");
        RecordingSink sink;

        const HttpsClient client(server.settings());
        EXPECT_EQ(client.getStreamed(fileUrl(server, QStringLiteral("file")), sink).kind,
                  Kind::Certificate);
        EXPECT_EQ(sink.begins, 0);
    }
}

TEST(HttpsClientLimits, NoServerAtAllIsNoResponse)
{
    RecordingSink sink;
    const HttpsClient client;
    // Qt Network's own text names what failed, here the refused connection.
    const RequestFailure refused =
        client.getStreamed(QStringLiteral("https://127.0.0.1:1/raw/branch/master/x"), sink);
    EXPECT_EQ(refused.kind, Kind::ConnectFailed);
    EXPECT_EQ(refused.text(), QStringLiteral("connect failed to 127.0.0.1:1: ") + refused.detail);
    EXPECT_TRUE(refused.detail.contains(QStringLiteral("refused"), Qt::CaseInsensitive))
        << refused.detail.toStdString();
    const Response<QString> plainHttp =
        client.getText(QStringLiteral("http://127.0.0.1:1/plain-http-is-refused"), textCap);
    EXPECT_EQ(plainHttp.body, std::nullopt);
    EXPECT_EQ(plainHttp.failure.kind, Kind::ConnectFailed);
}

// ---- Caps and deadlines -----------------------------------------------------------------

constexpr std::uint64_t smallCap = 64 * 1024;
// Far beyond every cap here; the server keeps sending until the client hangs up.
constexpr qint64 hugeLength = qint64{1} << 40;

struct CapCase {
    const char* name;
    QJsonObject fault;    // on "body"; none: the published file as it is
    qsizetype fileBytes;  // of the published file
    bool arrives;
    bool sinkBegins;  // a declared length over the cap is refused before the sink opens
    friend void PrintTo(const CapCase& c, std::ostream* out) { *out << c.name; }
};

class HttpsClientCaps : public HttpsClientTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(HttpsClientCaps, ABodyOverItsCapIsNoResponseAndNeverBufferedBeyondIt)
{
    const CapCase& c = GetParam();
    const QByteArray content = patternBytes(c.fileBytes, 5);
    server.publish(QStringLiteral("body"), content);
    if (!c.fault.isEmpty())
        server.setFault(QStringLiteral("body"), c.fault);
    HttpsSettings settings = server.settings();
    settings.maxFileBytes = smallCap;
    const HttpsClient client(settings);
    const QString url = fileUrl(server, QStringLiteral("body"));
    RecordingSink sink;

    EXPECT_EQ(client.getStreamed(url, sink).kind, c.arrives ? Kind::None : Kind::TooLarge);
    EXPECT_EQ(sink.begins, c.sinkBegins ? 1 : 0);
    EXPECT_LE(static_cast<std::uint64_t>(sink.body.size()), smallCap);
    const Response<QString> response = client.getText(url, smallCap);
    EXPECT_EQ(response.body.has_value(), c.arrives);
    EXPECT_EQ(response.failure.kind, c.arrives ? Kind::None : Kind::TooLarge);
    if (c.arrives) {
        EXPECT_EQ(sink.body, content);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, HttpsClientCaps,
    ::testing::Values(
        CapCase{"ExactlyTheCap", {}, static_cast<qsizetype>(smallCap), true, true},
        CapCase{"OneByteOverTheCap", {}, static_cast<qsizetype>(smallCap) + 1, false, false},
        CapCase{"EndlessWithoutLength", {{"endless", true}}, 0, false, true},
        CapCase{"EndlessDeclaringAHugeLength",
                {{"endless", true}, {"content_length", hugeLength}},
                0,
                false,
                false}),
    ::testing::PrintToStringParamName());

TEST_F(HttpsClientTest, AnEndlessTextBodyKeepsMemoryWithinItsCap)
{
    server.setFault(QStringLiteral("config/version"), {{"endless", true}});
    const HttpsClient client(server.settings());
    constexpr std::uint64_t cap = 4 * 1024 * 1024;
    // The body grows by doubling, and Qt keeps its read buffer: a few times the cap. Under
    // AddressSanitizer freed blocks stay resident in its quarantine, so every doubling counts.
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::uint64_t allowedGrowth = 16 * cap;
#else
    constexpr std::uint64_t allowedGrowth = 8 * cap;
#endif
    // Loaded before measuring: Qt Network and its TLS backend are not the body's memory.
    EXPECT_EQ(client.getText(fileUrl(server, QStringLiteral("warm-up")), cap).body, std::nullopt);
    if (!resetPeakResidentBytes())
        GTEST_SKIP() << "no resettable peak resident size on this platform";
    const std::optional<std::uint64_t> before = peakResidentBytes();
    ASSERT_TRUE(before.has_value());

    const Response<QString> response =
        client.getText(fileUrl(server, QStringLiteral("config/version")), cap);
    EXPECT_EQ(response.body, std::nullopt);

    EXPECT_EQ(response.failure.kind, Kind::TooLarge);
    EXPECT_LT(*peakResidentBytes(), *before + allowedGrowth);
}

// ---- Time limits ------------------------------------------------------------------------

// The limits of one case; every limit it is not about lies far beyond the transfer, so that
// only the one named can end it, however the server is paced on a loaded machine.
struct TimeLimits {
    std::chrono::milliseconds connect = 20s;
    std::chrono::milliseconds stall = 20s;
    std::uint64_t minimumBytesPerSecond = 1024;
    std::chrono::milliseconds speedWindow = 30s;
    std::chrono::milliseconds textDeadline = 60s;
};

enum class Request { Text, Streamed };

struct TimeLimitCase {
    const char* name;
    bool silentServer;  // accepts connections and never answers, not even the TLS handshake
    QJsonObject fault;  // on "file"
    QByteArray content;
    TimeLimits limits;
    Request request;
    Kind failure;
    // What the sink holds of a failed transfer when the fault strikes at a known byte; none:
    // any beginning of the content.
    std::optional<qsizetype> arrivedBytes;
};

void PrintTo(const TimeLimitCase& c, std::ostream* out)
{
    *out << c.name;
}

class HttpsClientTimeLimits : public ::testing::TestWithParam<TimeLimitCase> {};

TEST_P(HttpsClientTimeLimits, EndsTheTransferWithTheKindOfItsLimit)
{
    const TimeLimitCase& c = GetParam();
    ReleaseServer server = c.silentServer ? ReleaseServer::silent() : ReleaseServer();
    ASSERT_FALSE(server.baseUrl().isEmpty()) << server.startError().toStdString();
    if (!c.silentServer) {
        server.publish(QStringLiteral("file"), c.content);
        server.setFault(QStringLiteral("file"), c.fault);
    }
    HttpsSettings settings = server.settings(c.limits.connect, c.limits.stall);
    settings.minimumBytesPerSecond = c.limits.minimumBytesPerSecond;
    settings.minimumSpeedWindow = c.limits.speedWindow;
    settings.textDeadline = c.limits.textDeadline;
    const HttpsClient client(settings);
    const QString url = fileUrl(server, QStringLiteral("file"));

    if (c.request == Request::Text) {
        const Response<QString> response = client.getText(url, textCap);
        EXPECT_EQ(response.failure.kind, c.failure);
        EXPECT_EQ(response.body, c.failure == Kind::None
                                     ? std::optional<QString>(QString::fromUtf8(c.content))
                                     : std::nullopt);
        return;
    }
    RecordingSink sink;
    EXPECT_EQ(client.getStreamed(url, sink).kind, c.failure);
    if (c.failure == Kind::None) {
        EXPECT_EQ(sink.begins, 1);
        EXPECT_EQ(sink.body, c.content);
    } else {
        EXPECT_TRUE(c.content.startsWith(sink.body));
        EXPECT_LT(sink.body.size(), c.content.size());
    }
    if (c.arrivedBytes) {
        EXPECT_EQ(sink.body.size(), *c.arrivedBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, HttpsClientTimeLimits,
    ::testing::Values(
        TimeLimitCase{"ASilentServerMeetsTheConnectLimit",
                      true,
                      {},
                      {},
                      {.connect = 1s, .stall = 60s},
                      Request::Text,
                      Kind::ConnectTimeout},
        // The first 20'000 bytes never pause for 3 s on a loaded machine; then the server
        // waits 300 s.
        TimeLimitCase{"AStallMeetsTheStallLimit",
                      false,
                      {{"stall_after", 20'000}},
                      patternBytes(100'000, 3),
                      {.connect = 5s, .stall = 3s},
                      Request::Streamed,
                      Kind::Stalled,
                      20'000},
        // A byte every 0.2 s: faster than the stall limit notices, far below the minimum speed.
        TimeLimitCase{"ADripMeetsTheMinimumSpeed",
                      false,
                      {{"drip", 0.2}},
                      patternBytes(100'000, 4),
                      {.speedWindow = 2s},
                      Request::Streamed,
                      Kind::TooSlow},
        // Fast enough for the speed limit, yet a small text file must be done within its
        // deadline; the speed's window outlasts both drips.
        TimeLimitCase{"ASlowTextFileMeetsItsDeadline",
                      false,
                      {{"drip", 0.2}},
                      "version=1.5           ",
                      {.minimumBytesPerSecond = 1, .speedWindow = 15s, .textDeadline = 2s},
                      Request::Text,
                      Kind::DeadlinePassed},
        // About 4 s at this pace: streamed files have no such deadline.
        TimeLimitCase{"AStreamedFileHasNoDeadline",
                      false,
                      {{"drip", 0.2}},
                      "abcdefghijklmnopqrs",
                      {.minimumBytesPerSecond = 1, .speedWindow = 15s, .textDeadline = 2s},
                      Request::Streamed,
                      Kind::None}),
    [](const ::testing::TestParamInfo<TimeLimitCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace quendix::testing
