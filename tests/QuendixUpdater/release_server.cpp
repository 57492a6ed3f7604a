/*
 * Runs a Python HTTPS server as a child process and lets tests publish files, set faults and count
 * requests through a temporary directory shared with it. The process starts on the first call that
 * needs its address, so the options it takes on its command line must be set before that. Files
 * can be published before or after the start. A failed start is not thrown or repeated: the base
 * URL is then empty and startError() tells why. The destructor ends the process.
 */
#include "release_server.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace quendix::testing {

namespace {

constexpr int startTimeoutMs = 60'000;  // generous: parallel ctest on two cores
// A base URL with a path of its own, as the real release repository has.
const QString basePath = QStringLiteral("/quendix/releases");

// Trusted leaves the switch by break and shares the final return, which also gives the function a
// result for a value outside the enumeration.
QString certificateName(ReleaseServer::Certificate certificate)
{
    switch (certificate) {
    case ReleaseServer::Certificate::Untrusted: return QStringLiteral("untrusted");
    case ReleaseServer::Certificate::WrongHost: return QStringLiteral("wrong-host");
    case ReleaseServer::Certificate::Trusted: break;
    }
    return QStringLiteral("trusted");
}

// Replaced whole, so the running server never reads half a file.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size())
        file.commit();
}

// The authority and server certificates that every server of this build uses, dated so that
// they are always well inside their two days of validity. The first process that needs them
// makes them in a directory of its own and renames it into place, so a parallel test process
// sees all of them or none.
QString sharedCertificates(QString& failure)
{
    const QString base = QStringLiteral(RELEASE_SERVER_CERTIFICATES);
    // The folder carries the UTC date, so the first process of a new day makes new certificates
    // instead of using old ones.
    const QString dated =
        base + QLatin1Char('/') + QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
    if (QFileInfo::exists(dated + QStringLiteral("/ca.pem")))
        return dated;
    QDir().mkpath(base);
    // Lies under the same base as its destination, so the rename stays within one file system. If
    // making the certificates fails, the folder is removed with this object.
    QTemporaryDir staging(base + QStringLiteral("/staging-XXXXXX"));
    QProcess make;
    make.start(QStringLiteral(PYTHON3_EXECUTABLE),
               {QStringLiteral(RELEASE_SERVER_SCRIPT), QStringLiteral("--certs"), staging.path(),
                QStringLiteral("--certificates-only")});
    // Three ways to fail are told apart from success: no end within the time limit, a crash, and
    // an exit code other than 0. An empty result tells the caller to look at `failure`.
    if (!make.waitForFinished(startTimeoutMs) || make.exitStatus() != QProcess::NormalExit ||
        make.exitCode() != 0) {
        failure = QStringLiteral("test certificates could not be made: ") +
                  QString::fromUtf8(make.readAllStandardError());
        return {};
    }
    // Fails when another process was first; its certificates serve as well.
    if (QDir().rename(staging.path(), dated))
        staging.setAutoRemove(false);
    return dated;
}

}  // namespace

ReleaseServer ReleaseServer::silent()
{
    return ReleaseServer(Certificate::Trusted, true);
}

ReleaseServer ReleaseServer::listeningOn(const QString& address)
{
    return ReleaseServer(Certificate::Trusted, false, address);
}

ReleaseServer::ReleaseServer(Certificate certificate) : ReleaseServer(certificate, false)
{
}

ReleaseServer::ReleaseServer(Certificate certificate, const ReleaseServer& sameAuthorityAs)
    : ReleaseServer(certificate, false)
{
    // Takes over the directory already in use instead of working it out again, so both servers
    // have the same authority even if the UTC date changes between their creation.
    certificateDirectory = sameAuthorityAs.certificates();
}

ReleaseServer::ReleaseServer(Certificate certificate, bool silent, const QString& address)
    : certificate(certificate), silentServer(silent), host(address)
{
    QDir(directory.path()).mkpath(QStringLiteral("root"));
}

const QString& ReleaseServer::certificates() const
{
    // Made on first use and kept, so later calls return the same directory even after midnight.
    // After a failure it stays empty, and the next call tries again.
    if (certificateDirectory.isEmpty())
        certificateDirectory = sharedCertificates(failure);
    return certificateDirectory;
}

void ReleaseServer::startOnce() const
{
    if (started)
        return;
    // Set before anything can fail, so a server that did not start is not started again by each
    // later question for its address.
    started = true;
    if (certificates().isEmpty())
        return;
    QStringList arguments{QStringLiteral(RELEASE_SERVER_SCRIPT),
                          QStringLiteral("--certs"),
                          certificates(),
                          QStringLiteral("--certificate"),
                          certificateName(certificate),
                          QStringLiteral("--host"),
                          host};
    if (silentServer)
        arguments << QStringLiteral("--silent");
    else
        arguments << QStringLiteral("--root") << directory.filePath(QStringLiteral("root"))
                  << QStringLiteral("--base-path") << basePath << QStringLiteral("--rules")
                  << directory.filePath(QStringLiteral("rules.json"))
                  << QStringLiteral("--requests")
                  << directory.filePath(QStringLiteral("requests.log"));
    // Read only here; a rate set once the server is running has no effect on it.
    if (rateMegabits > 0)
        arguments << QStringLiteral("--rate") << QString::number(rateMegabits);
    process.start(QStringLiteral(PYTHON3_EXECUTABLE), arguments);
    QByteArray output;
    // The script reports its port as one line, which may arrive in parts, so reading goes on up to
    // the line break. The time limit holds for each wait, and the loop also ends when the process
    // does.
    while (!output.contains('\n') && process.waitForReadyRead(startTimeoutMs))
        output += process.readAllStandardOutput();
    bool isNumber = false;
    port = output.trimmed().toInt(&isNumber);
    if (!isNumber || port <= 0) {
        port = 0;
        // Gives a failing process a moment to end, so that its error text is complete when it is
        // read.
        process.waitForFinished(1000);
        failure = QStringLiteral("release server did not start: ") +
                  QString::fromUtf8(process.readAllStandardError());
    }
}

ReleaseServer::~ReleaseServer()
{
    stop();
}

void ReleaseServer::stop()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        // kill() does not wait. Without this the process object could be destroyed while its child
        // still runs.
        process.waitForFinished(10'000);
    }
}

QString ReleaseServer::baseUrl() const
{
    startOnce();
    return port == 0 ? QString() : QStringLiteral("https://%1:%2").arg(host).arg(port) + basePath;
}

const QString& ReleaseServer::startError() const
{
    startOnce();
    return failure;
}

// Needs the certificates but not the process, so calling it does not start the server.
QString ReleaseServer::caFile() const
{
    return certificates() + QStringLiteral("/ca.pem");
}

QString ReleaseServer::repositoryUrl(const QString& repositoryPath) const
{
    return baseUrl() + QStringLiteral("/raw/branch/master/") + repositoryPath;
}

HttpsSettings ReleaseServer::settings(std::chrono::milliseconds connectTimeout,
                                      std::chrono::milliseconds stallTimeout) const
{
    QFile authority(caFile());
    // An authority file that cannot be opened gives empty certificates rather than an error here.
    const QByteArray certificates =
        authority.open(QIODevice::ReadOnly) ? authority.readAll() : QByteArray();
    return {certificates, connectTimeout, stallTimeout};
}

// The file's place on disk, not its URL; tests use it to sign what they have published.
QString ReleaseServer::filePath(const QString& repositoryPath) const
{
    return directory.filePath(QStringLiteral("root/") + repositoryPath);
}

void ReleaseServer::publish(const QString& repositoryPath, const QByteArray& content) const
{
    writeFile(filePath(repositoryPath), content);
}

void ReleaseServer::publishVersion(const QByteArray& versionFileBody) const
{
    publish(QStringLiteral("config/version"), versionFileBody);
}

void ReleaseServer::publishRelease(const QString& versionText, const QByteArray& commands,
                                   const QByteArray& executable) const
{
    publish(QStringLiteral("releases/%1/update_commands").arg(versionText), commands);
    publish(QStringLiteral("releases/%1/Quendix.exe").arg(versionText), executable);
}

int ReleaseServer::requestsFor(const QString& repositoryPath) const
{
    const QByteArray path =
        (basePath + QStringLiteral("/raw/branch/master/") + repositoryPath).toUtf8();
    QFile log(directory.filePath(QStringLiteral("requests.log")));
    // Counts log lines that equal the full path, so a request for data/a.txt.minisig does not
    // count for data/a.txt. Without a log the count is 0.
    return log.open(QIODevice::ReadOnly) ? static_cast<int>(log.readAll().split('\n').count(path))
                                         : 0;
}

void ReleaseServer::setFault(const QString& repositoryPath, const QJsonObject& fault)
{
    // Faults add up over several calls, and a second one for the same path replaces the first. The
    // rules file is written anew with all of them each time.
    faults.insert(basePath + QStringLiteral("/raw/branch/master/") + repositoryPath, fault);
    writeFile(directory.filePath(QStringLiteral("rules.json")), QJsonDocument(faults).toJson());
}

}  // namespace quendix::testing
