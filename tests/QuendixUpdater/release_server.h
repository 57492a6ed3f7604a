#pragma once
// Test side of tools/release_server.py: a real HTTPS release server on 127.0.0.1, started
// when a test first asks for its address and stopped when the object dies. Every server of
// the build shares one authority (ca.pem), made once a day by the first server that needs it.

#include <QuendixUpdater/transport/https_client.h>

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <chrono>

namespace quendix::testing {

class ReleaseServer {
public:
    enum class Certificate { Trusted, Untrusted, WrongHost };

    // Accepts connections but never answers, not even the TLS handshake.
    static ReleaseServer silent();
    // Serves on `address` of this machine, e.g. one that is not loopback, with a trusted
    // certificate that also names it: Qt never sends requests to loopback through a proxy.
    static ReleaseServer listeningOn(const QString& address);

    explicit ReleaseServer(Certificate certificate = Certificate::Trusted);
    // Issues its certificate from the authority of `sameAuthorityAs`, whose caFile() then
    // trusts it: a WrongHost server fails verification for its host name alone. (Every server
    // shares that authority; this form states that the test depends on it.)
    ReleaseServer(Certificate certificate, const ReleaseServer& sameAuthorityAs);
    ~ReleaseServer();
    ReleaseServer(const ReleaseServer&) = delete;
    ReleaseServer& operator=(const ReleaseServer&) = delete;
    ReleaseServer(ReleaseServer&&) = delete;
    ReleaseServer& operator=(ReleaseServer&&) = delete;

    // Before the server starts: every body it sends shares a line of this many megabits per
    // second (benchmarks of slow lines).
    void limitRate(double megabitsPerSecond) { rateMegabits = megabitsPerSecond; }

    // Ends a started server; its address stays, so that requests then find nobody listening,
    // as after a server that went down.
    void stop();

    // Starts the server. Empty when it did not come up (the reason is in startError()).
    [[nodiscard]] QString baseUrl() const;
    [[nodiscard]] const QString& startError() const;
    [[nodiscard]] QString caFile() const;
    // The absolute URL of a file below "/raw/branch/master/", e.g. as a redirect target.
    [[nodiscard]] QString repositoryUrl(const QString& repositoryPath) const;

    // The CA file with limits short enough for failing tests, long enough for a loaded machine.
    [[nodiscard]] HttpsSettings settings(
        std::chrono::milliseconds connectTimeout = std::chrono::seconds(20),
        std::chrono::milliseconds stallTimeout = std::chrono::seconds(20)) const;

    // Files below "/raw/branch/master/"; filePath() names one on disk, for content too big to
    // hold in memory.
    [[nodiscard]] QString filePath(const QString& repositoryPath) const;
    void publish(const QString& repositoryPath, const QByteArray& content) const;
    void publishVersion(const QByteArray& versionFileBody) const;
    void publishRelease(const QString& versionText, const QByteArray& commands,
                        const QByteArray& executable) const;

    // A fault for one repository path, e.g. {"status": 404}, {"drop_after": 100}, {"stall_after":
    // 0},
    // {"close": true}, {"redirect": other.repositoryUrl(path)}.
    void setFault(const QString& repositoryPath, const QJsonObject& fault);

    // How many GET requests the server has received for a file so far.
    [[nodiscard]] int requestsFor(const QString& repositoryPath) const;

private:
    ReleaseServer(Certificate certificate, bool silent,
                  const QString& address = QStringLiteral("127.0.0.1"));
    // The shared certificates' directory, made when missing; empty (with `failure`) when
    // they could not be made.
    const QString& certificates() const;
    void startOnce() const;

    QTemporaryDir directory;  // root/, rules.json
    Certificate certificate;
    bool silentServer;
    QJsonObject faults;
    // Filled on first use, which const accessors trigger.
    mutable QString certificateDirectory;
    mutable QProcess process;
    mutable bool started = false;
    mutable int port = 0;
    mutable QString failure;
    QString host;
    double rateMegabits = 0;
};

}  // namespace quendix::testing
