// Requests through the HTTP proxy that the system's configuration names (on Linux the
// https_proxy variable): a real tinyproxy on 127.0.0.1 tunnels to the local release server.
// That server listens on an address of this machine other than loopback, as Qt sends nothing
// for a loopback address through a proxy.

#include "release_server.h"

#include <QuendixUpdater/transport/https_client.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace quendix::testing {
namespace {

using Kind = RequestFailure::Kind;

// A port that was free a moment ago; another program may take it before it is used.
int freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

// A port of 127.0.0.1 held, bound without listening, for as long as the object lives: every
// connection to it is refused, and no other program can start listening there meanwhile.
class RefusingPort {
public:
    RefusingPort()
    {
        // A socket that asks the system for a proxy would start its lookup on a thread of its own.
        socket.setProxy(QNetworkProxy::NoProxy);
        socket.bind(QHostAddress::LocalHost, 0);
    }
    [[nodiscard]] int port() const { return socket.localPort(); }

private:
    QTcpSocket socket;
};

// An IPv4 address of this machine that is not loopback; empty when it has none.
QString nonLoopbackAddress()
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    }
    return {};
}

class Tinyproxy {
public:
    // `extraConfiguration`: further lines, e.g. "BasicAuth user secret".
    explicit Tinyproxy(const QByteArray& extraConfiguration)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
        if (program.isEmpty())
            return;
        // tinyproxy takes its port from its configuration only, and ends at once when another
        // program took that port meanwhile: then it is tried on another one.
        for (int attempt = 0; attempt < maxAttempts && !started; ++attempt)
            started = startOn(program, freePort(), extraConfiguration);
    }
    ~Tinyproxy() { stop(); }
    Tinyproxy(const Tinyproxy&) = delete;
    Tinyproxy& operator=(const Tinyproxy&) = delete;

    [[nodiscard]] bool isRunning() const { return started; }
    [[nodiscard]] QByteArray address() const
    {
        return "http://127.0.0.1:" + QByteArray::number(port);
    }
    [[nodiscard]] QByteArray log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    static constexpr int maxAttempts = 10;
    // Guards against a hang only; tinyproxy listens or ends within moments.
    static constexpr int startTimeoutMs = 30'000;
    static constexpr int pollMs = 20;

    [[nodiscard]] QString logPath() const
    {
        return directory.filePath(QStringLiteral("tinyproxy.log"));
    }

    bool startOn(const QString& program, int candidate, const QByteArray& extraConfiguration)
    {
        if (candidate == 0)
            return false;
        port = candidate;
        QFile::remove(logPath());
        QFile configuration(directory.filePath(QStringLiteral("tinyproxy.conf")));
        if (!configuration.open(QIODevice::WriteOnly))
            return false;
        configuration.write("Port " + QByteArray::number(port) +
                            "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\nAllow 127.0.0.1\n"
                            "LogLevel Info\nLogFile \"" +
                            logPath().toUtf8() + "\"\n" + extraConfiguration + '\n');
        configuration.close();
        process.start(program,
                      {QStringLiteral("-d"), QStringLiteral("-c"), configuration.fileName()});
        if (!process.waitForStarted())
            return false;
        // tinyproxy logs this line once its socket listens; a port that is taken ends it first.
        for (int waited = 0; waited < startTimeoutMs; waited += pollMs) {
            if (log().contains("Accepting connections"))
                return true;
            if (process.waitForFinished(pollMs))
                return false;
        }
        stop();
        return false;
    }

    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.kill();
        process.waitForFinished(10'000);
    }

    QTemporaryDir directory;
    int port = 0;
    QProcess process;
    bool started = false;
};

// The system's proxy configuration for the length of a test.
class ProxyEnvironment {
public:
    explicit ProxyEnvironment(const QByteArray& proxy)
    {
        for (const char* name : names)
            saved.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
        qunsetenv("HTTPS_PROXY");
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
        qputenv("https_proxy", proxy);
    }
    ~ProxyEnvironment()
    {
        for (const auto& [name, value, wasSet] : saved) {
            if (wasSet)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    static constexpr const char* names[] = {"https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"};
    std::vector<std::tuple<const char*, QByteArray, bool>> saved;
};

struct ProxyCase {
    const char* name;
    const char* configuration;  // of tinyproxy; none: nothing listens where the proxy should be
    Kind failure;
    const char* reason;
    friend void PrintTo(const ProxyCase& c, std::ostream* out) { *out << c.name; }
};

class HttpsProxy : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(HttpsProxy, TunnelsOrFailsWithItsOwnReason)
{
    const ProxyCase& c = GetParam();
    const QString address = nonLoopbackAddress();
    if (address.isEmpty())
        GTEST_SKIP() << "no address other than loopback to serve on";
    const ReleaseServer server = ReleaseServer::listeningOn(address);
    ASSERT_FALSE(server.baseUrl().isEmpty()) << server.startError().toStdString();
    server.publish(QStringLiteral("config/version"), "version=1.5");
    const RefusingPort nobodyListens;
    std::optional<Tinyproxy> proxy;
    QByteArray proxyAddress = "http://127.0.0.1:" + QByteArray::number(nobodyListens.port());
    if (c.configuration) {
        proxy.emplace(c.configuration);
        ASSERT_TRUE(proxy->isRunning()) << "tinyproxy did not start";
        proxyAddress = proxy->address();
    }
    const ProxyEnvironment environment(proxyAddress);
    const HttpsClient client(server.settings());

    const Response<QString> response =
        client.getText(server.repositoryUrl(QStringLiteral("config/version")), 1024);
    const std::optional<QString>& body = response.body;
    const RequestFailure& failure = response.failure;

    EXPECT_EQ(failure.kind, c.failure);
    // A refused proxy also carries Qt Network's own words for the refusal.
    EXPECT_EQ(failure.detail.isEmpty(), c.failure != Kind::ProxyRefused)
        << failure.detail.toStdString();
    // A refusal names the server the tunnel was for, which a proxy rule must let through.
    std::string reason = c.reason;
    if (c.failure != Kind::None)
        reason += " for " + QUrl(server.baseUrl()).authority().toStdString();
    EXPECT_EQ(failure.text().toStdString(),
              failure.detail.isEmpty() ? reason : reason + ": " + failure.detail.toStdString());
    if (c.failure == Kind::None) {
        EXPECT_EQ(body, QStringLiteral("version=1.5"));
        EXPECT_TRUE(proxy->log().contains("CONNECT " + address.toUtf8() + ':'))
            << proxy->log().toStdString();
    } else {
        EXPECT_EQ(body, std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Proxies, HttpsProxy,
    ::testing::Values(ProxyCase{"Tunnelling", "", Kind::None, "no failure"},
                      ProxyCase{"DemandingCredentials", "BasicAuth quendix secret",
                                Kind::ProxyAuthentication, "proxy authentication required"},
                      ProxyCase{"RefusingTheTunnel", "ConnectPort 443", Kind::ProxyRefused,
                                "proxy refused"},
                      ProxyCase{"NotListening", nullptr, Kind::ProxyRefused, "proxy refused"}),
    ::testing::PrintToStringParamName());

}  // namespace
}  // namespace quendix::testing
