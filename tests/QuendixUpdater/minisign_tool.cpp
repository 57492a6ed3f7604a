/*
 * Drives the minisign program as a child process to make a key pair, sign files and publish them
 * on the test release server. The constructor's key files live in a temporary directory that
 * signature() uses again, and each program call goes through run(), which keeps the reason for a
 * failure.
 */
#include "minisign_tool.h"

#include "release_server.h"
#include "scratch_directory.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStringList>

namespace quendix::testing {

namespace {

// minisign answers within milliseconds; a loaded machine gets plenty more.
constexpr int toolTimeoutMs = 60'000;

}  // namespace

// On failure publicKey stays empty, which is how callers notice it.
MinisignTool::MinisignTool()
{
    const QString pub = directory.filePath(QStringLiteral("k.pub"));
    if (!directory.isValid() ||
        !run({QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"), pub,
              QStringLiteral("-s"), directory.filePath(QStringLiteral("k.key"))}))
        return;
    // The public key file holds a comment line and then the key line, hence index 1.
    const QList<QByteArray> lines = fileContent(pub).split('\n');
    if (lines.size() < 2) {
        failure = QStringLiteral("no key line in ") + pub;
        return;
    }
    publicKey = QString::fromLatin1(lines[1].trimmed());
}

QByteArray MinisignTool::signature(const QString& file, const QString& trustedComment,
                                   bool legacy) const
{
    const QString signaturePath = directory.filePath(QStringLiteral("last.minisig"));
    QStringList arguments{QStringLiteral("-S"),
                          QStringLiteral("-s"),
                          directory.filePath(QStringLiteral("k.key")),
                          QStringLiteral("-m"),
                          file,
                          QStringLiteral("-x"),
                          signaturePath,
                          QStringLiteral("-t"),
                          trustedComment};
    if (legacy)
        arguments << QStringLiteral("-l");
    // Each call reuses this path, so an earlier signature must be gone before the result is read
    // back.
    QFile::remove(signaturePath);
    if (!run(arguments))
        return {};
    return fileContent(signaturePath);
}

QString MinisignTool::trustedCommentFor(const QString& repositoryPath) const
{
    const QString path = QStringLiteral("path:") + repositoryPath;
    if (repositoryPath == QStringLiteral("config/version"))
        return path + QStringLiteral(" signed:") +
               QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate);
    // "releases/1.2/Quendix.exe" splits into three parts and yields 1.2; "releases/a.txt" has only
    // two and takes the configured release.
    const QStringList parts = repositoryPath.split(u'/');
    const bool inReleaseFolder = parts.size() > 2 && parts[0] == QStringLiteral("releases");
    return path + QStringLiteral(" release:") + (inReleaseFolder ? parts[1] : release);
}

bool MinisignTool::publishSigned(const ReleaseServer& server, const QString& repositoryPath,
                                 const QByteArray& content, bool legacy,
                                 const QString& signedPath) const
{
    // The content goes first because minisign signs the published file on disk. If signing fails,
    // the content stays published without a signature.
    server.publish(repositoryPath, content);
    const QByteArray signed_ =
        signature(server.filePath(repositoryPath),
                  trustedCommentFor(signedPath.isEmpty() ? repositoryPath : signedPath), legacy);
    if (signed_.isEmpty())
        return false;
    server.publish(repositoryPath + QStringLiteral(".minisig"), signed_);
    return true;
}

bool MinisignTool::run(const QStringList& arguments) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("minisign"), arguments);
    // Each wait has its own timeout. A program that cannot be started ends the check at the first
    // one.
    const bool finished =
        process.waitForStarted(toolTimeoutMs) && process.waitForFinished(toolTimeoutMs);
    const QString said = QString::fromUtf8(process.readAll());
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    failure = QStringLiteral("minisign ") + arguments.join(u' ') + QStringLiteral(": ") + said;
    return false;
}

}  // namespace quendix::testing
