#include "release_server.h"
#include "scratch_directory.h"

#include <QuendixUpdater/https_client.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

namespace quendix::testing {
namespace {

using namespace std::chrono_literals;

// Records what a transfer handed over, and in which order.
class RecordingSink final : public BodySink {
public:
    bool begin() override {
        ++begins;
        beganBeforeFirstPiece = body.isEmpty();
        return true;
    }
    bool write(QByteArrayView piece) override {
        largestPiece = std::max(largestPiece, piece.size());
        body.append(piece);
        return true;
    }

    int begins = 0;
    bool beganBeforeFirstPiece = false;
    qsizetype largestPiece = 0;
    QByteArray body;
};

QString fileUrl(const ReleaseServer& server, const QString& repositoryPath) {
    return server.baseUrl() + QStringLiteral("/raw/branch/master/") + repositoryPath;
}

class HttpsClientTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(server.baseUrl().isEmpty()) << server.startError().toStdString(); }

    ReleaseServer server;
};

TEST_F(HttpsClientTest, ReadsTheWholeBodyAsText) {
    server.publishVersion("version=1.6\r\nnote=\xC3\xBC");
    const HttpsClient client(server.settings());

    EXPECT_EQ(client.getText(fileUrl(server, QStringLiteral("config/version"))),
              QString::fromUtf8("version=1.6\r\nnote=\xC3\xBC"));
}

TEST_F(HttpsClientTest, StreamsTheBodyInPiecesOfAtMost10240Bytes) {
    const QByteArray content = patternBytes(300'000, 7);
    server.publish(QStringLiteral("data/big.bin"), content);
    const HttpsClient client(server.settings());
    RecordingSink sink;

    ASSERT_TRUE(client.getStreamed(fileUrl(server, QStringLiteral("data/big.bin")), sink));
    EXPECT_EQ(sink.begins, 1);
    EXPECT_TRUE(sink.beganBeforeFirstPiece);
    EXPECT_LE(sink.largestPiece, 10240);
    EXPECT_GT(sink.largestPiece, 0);
    EXPECT_EQ(sink.body, content);
}

TEST_F(HttpsClientTest, AnEmptySuccessfulBodyStillBegins) {
    server.publish(QStringLiteral("empty"), QByteArray());
    const HttpsClient client(server.settings());
    RecordingSink sink;

    EXPECT_TRUE(client.getStreamed(fileUrl(server, QStringLiteral("empty")), sink));
    EXPECT_EQ(sink.begins, 1);
    EXPECT_EQ(client.getText(fileUrl(server, QStringLiteral("empty"))), QString());
}

TEST_F(HttpsClientTest, AFailureStatusIsNoResponseAndItsBodyReachesNobody) {
    server.publish(QStringLiteral("present"), "content");
    const HttpsClient client(server.settings());
    for (const int status : {404, 500, 403, 304}) {
        SCOPED_TRACE(status);
        server.setFault(QStringLiteral("present"), {{"status", status}});
        RecordingSink sink;

        EXPECT_FALSE(client.getStreamed(fileUrl(server, QStringLiteral("present")), sink));
        EXPECT_EQ(sink.begins, 0);
        EXPECT_TRUE(sink.body.isEmpty());
        EXPECT_EQ(client.getText(fileUrl(server, QStringLiteral("present"))), std::nullopt);
    }
    EXPECT_EQ(client.getText(fileUrl(server, QStringLiteral("missing"))), std::nullopt);
}

TEST_F(HttpsClientTest, FollowsARedirectAndStreamsOnlyTheFinalBody) {
    server.publish(QStringLiteral("new/place"), "moved content");
    server.setFault(QStringLiteral("old/place"), {{"redirect", "new/place"}});
    const HttpsClient client(server.settings());
    RecordingSink sink;

    EXPECT_TRUE(client.getStreamed(fileUrl(server, QStringLiteral("old/place")), sink));
    EXPECT_EQ(sink.begins, 1);
    EXPECT_EQ(sink.body, "moved content");
}

// Both servers share one authority and their certificates name 127.0.0.1 and localhost, so
// only the host of the redirect target decides.
TEST_F(HttpsClientTest, ARedirectIsFollowedOnlyOnTheHostOfTheRequest) {
    ReleaseServer elsewhere(ReleaseServer::Certificate::Trusted, server);
    ASSERT_FALSE(elsewhere.baseUrl().isEmpty()) << elsewhere.startError().toStdString();
    elsewhere.publish(QStringLiteral("file"), "from the other port");
    const QString sameHost = elsewhere.repositoryUrl(QStringLiteral("file"));
    const QString otherHost = QString(sameHost).replace(QStringLiteral("//127.0.0.1:"), QStringLiteral("//localhost:"));
    ASSERT_NE(sameHost, otherHost);
    const HttpsClient client(server.settings());
    const std::pair<QString, std::optional<QString>> cases[] = {
        {sameHost, QStringLiteral("from the other port")},
        {otherHost, std::nullopt},
        {QStringLiteral("https://LOCALHOST:1/x"), std::nullopt},
    };
    for (const auto& [target, expected] : cases) {
        SCOPED_TRACE(target.toStdString());
        server.setFault(QStringLiteral("moved"), {{"redirect", target}});
        EXPECT_EQ(client.getText(fileUrl(server, QStringLiteral("moved"))), expected);
    }
    // Direct requests to the other host are no redirect and stay possible.
    EXPECT_EQ(client.getText(otherHost), std::optional<QString>(QStringLiteral("from the other port")));
}

TEST_F(HttpsClientTest, AConnectionDroppedMidwayFails) {
    server.publish(QStringLiteral("big"), patternBytes(100'000, 1));
    server.setFault(QStringLiteral("big"), {{"drop_after", 50'000}});
    const HttpsClient client(server.settings());
    RecordingSink sink;

    EXPECT_FALSE(client.getStreamed(fileUrl(server, QStringLiteral("big")), sink));
    EXPECT_EQ(sink.begins, 1);
    EXPECT_LE(sink.body.size(), 50'000);
    EXPECT_EQ(client.getText(fileUrl(server, QStringLiteral("big"))), std::nullopt);
}

TEST_F(HttpsClientTest, ASinkThatRefusesCancelsTheTransfer) {
    server.publish(QStringLiteral("big"), patternBytes(100'000, 2));
    const HttpsClient client(server.settings());

    class RefusingSink final : public BodySink {
    public:
        bool begin() override { return true; }
        bool write(QByteArrayView) override { return ++pieces < 3; }
        int pieces = 0;
    } sink;

    EXPECT_FALSE(client.getStreamed(fileUrl(server, QStringLiteral("big")), sink));
    EXPECT_EQ(sink.pieces, 3);
}

TEST_F(HttpsClientTest, ATransferThatStallsIsGivenUpAfterTheStallLimit) {
    server.publish(QStringLiteral("big"), patternBytes(100'000, 3));
    server.setFault(QStringLiteral("big"), {{"stall_after", 20'000}});  // the server then waits 300 s
    const HttpsClient client(server.settings(5s, 1s));
    RecordingSink sink;
    QElapsedTimer timer;
    timer.start();

    EXPECT_FALSE(client.getStreamed(fileUrl(server, QStringLiteral("big")), sink));
    EXPECT_LT(timer.elapsed(), 60'000);
    EXPECT_EQ(sink.body, patternBytes(20'000, 3));
}

TEST_F(HttpsClientTest, OnlyTheConfiguredAuthorityIsTrusted) {
    server.publish(QStringLiteral("config/version"), "version=1.0");
    const HttpsSettings systemAuthorities{std::nullopt, 20s, 20s};

    EXPECT_EQ(HttpsClient(systemAuthorities).getText(fileUrl(server, QStringLiteral("config/version"))),
              std::nullopt);
}

TEST(HttpsClientCertificates, ACertificateThatFailsVerificationIsNoResponse) {
    for (const auto certificate : {ReleaseServer::Certificate::Untrusted, ReleaseServer::Certificate::WrongHost}) {
        ReleaseServer server(certificate);
        ASSERT_FALSE(server.baseUrl().isEmpty()) << server.startError().toStdString();
        server.publish(QStringLiteral("file"), "content");
        RecordingSink sink;

        EXPECT_FALSE(HttpsClient(server.settings()).getStreamed(fileUrl(server, QStringLiteral("file")), sink));
        EXPECT_EQ(sink.begins, 0);
    }
}

TEST(HttpsClientLimits, AServerThatNeverAnswersIsGivenUpAfterTheConnectLimit) {
    const ReleaseServer server = ReleaseServer::silent();
    ASSERT_FALSE(server.baseUrl().isEmpty()) << server.startError().toStdString();
    QElapsedTimer timer;
    timer.start();

    EXPECT_EQ(HttpsClient(server.settings(1s, 60s)).getText(fileUrl(server, QStringLiteral("config/version"))),
              std::nullopt);
    EXPECT_GE(timer.elapsed(), 900);
    EXPECT_LT(timer.elapsed(), 30'000);
}

TEST(HttpsClientLimits, NoServerAtAllIsNoResponse) {
    RecordingSink sink;
    EXPECT_FALSE(HttpsClient().getStreamed(QStringLiteral("https://127.0.0.1:1/raw/branch/master/x"), sink));
    EXPECT_EQ(HttpsClient().getText(QStringLiteral("http://127.0.0.1:1/plain-http-is-refused")), std::nullopt);
}

}  // namespace
}  // namespace quendix::testing
