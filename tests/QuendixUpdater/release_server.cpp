#include "release_server.h"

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

}  // namespace

ReleaseServer ReleaseServer::silent()
{
    return ReleaseServer(Certificate::Trusted, true, QString());
}

ReleaseServer ReleaseServer::listeningOn(const QString& address)
{
    return ReleaseServer(Certificate::Trusted, false, QString(), address);
}

ReleaseServer::ReleaseServer(Certificate certificate) : ReleaseServer(certificate, false, QString())
{
}

ReleaseServer::ReleaseServer(Certificate certificate, const ReleaseServer& sameAuthorityAs)
    : ReleaseServer(certificate, false, sameAuthorityAs.certificates)
{
}

ReleaseServer::ReleaseServer(Certificate certificate, bool silent,
                             const QString& certificateDirectory, const QString& address)
    : certificates(certificateDirectory.isEmpty() ? directory.filePath(QStringLiteral("certs"))
                                                  : certificateDirectory),
      host(address)
{
    QDir(directory.path()).mkpath(QStringLiteral("root"));
    QStringList arguments{QStringLiteral("--certs"),       certificates,
                          QStringLiteral("--certificate"), certificateName(certificate),
                          QStringLiteral("--host"),        host};
    if (silent)
        arguments << QStringLiteral("--silent");
    else
        arguments << QStringLiteral("--root") << directory.filePath(QStringLiteral("root"))
                  << QStringLiteral("--base-path") << basePath << QStringLiteral("--rules")
                  << directory.filePath(QStringLiteral("rules.json"));
    start(arguments);
}

void ReleaseServer::start(const QStringList& arguments)
{
    process.start(QStringLiteral(PYTHON3_EXECUTABLE),
                  QStringList{QStringLiteral(RELEASE_SERVER_SCRIPT)} + arguments);
    QByteArray output;
    while (!output.contains('\n') && process.waitForReadyRead(startTimeoutMs))
        output += process.readAllStandardOutput();
    bool isNumber = false;
    port = output.trimmed().toInt(&isNumber);
    if (!isNumber || port <= 0) {
        port = 0;
        process.waitForFinished(1000);
        failure = QStringLiteral("release server did not start: ") +
                  QString::fromUtf8(process.readAllStandardError());
    }
}

ReleaseServer::~ReleaseServer()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(10'000);
    }
}

QString ReleaseServer::baseUrl() const
{
    return port == 0 ? QString() : QStringLiteral("https://%1:%2").arg(host).arg(port) + basePath;
}

QString ReleaseServer::caFile() const
{
    return certificates + QStringLiteral("/ca.pem");
}

QString ReleaseServer::repositoryUrl(const QString& repositoryPath) const
{
    return baseUrl() + QStringLiteral("/raw/branch/master/") + repositoryPath;
}

HttpsSettings ReleaseServer::settings(std::chrono::milliseconds connectTimeout,
                                      std::chrono::milliseconds stallTimeout) const
{
    QFile authority(caFile());
    const QByteArray certificates =
        authority.open(QIODevice::ReadOnly) ? authority.readAll() : QByteArray();
    return {certificates, connectTimeout, stallTimeout};
}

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

void ReleaseServer::setFault(const QString& repositoryPath, const QJsonObject& fault)
{
    faults.insert(basePath + QStringLiteral("/raw/branch/master/") + repositoryPath, fault);
    writeFile(directory.filePath(QStringLiteral("rules.json")), QJsonDocument(faults).toJson());
}

}  // namespace quendix::testing
