#pragma once
// Keys and signatures made by the real minisign program, as release maintainers make them.

#include <QuendixUpdater/trust/release_trust.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace quendix::testing {

class ReleaseServer;

class MinisignTool {
public:
    // Generates a fresh key pair without a password (minisign -G -W).
    MinisignTool();

    // Empty when the key pair could not be made (the reason is in error()).
    [[nodiscard]] const QString& publicKeyLine() const { return publicKey; }
    [[nodiscard]] const QString& error() const { return failure; }
    [[nodiscard]] ReleaseTrust trust() const { return ReleaseTrust::fromPublicKeyText(publicKey); }

    // The content of a signature of `file` with `trustedComment`; empty on failure.
    [[nodiscard]] QByteArray signature(const QString& file, const QString& trustedComment,
                                       bool legacy = false) const;

    // The trusted comment that tools/sign-release.sh writes for `repositoryPath`: its path,
    // and "signed:<today>" for config/version or "release:<v>" for every other file, <v>
    // taken from "releases/<v>/" or else release().
    [[nodiscard]] QString trustedCommentFor(const QString& repositoryPath) const;
    // The release that files outside "releases/<v>/" are signed for; "1.5" at first.
    void setRelease(const QString& versionText) { release = versionText; }

    // Publishes `content` at `repositoryPath` with its signature at `repositoryPath` + ".minisig",
    // whose trusted comment is trustedCommentFor(`signedPath`) (the repository path itself by
    // default).
    bool publishSigned(const ReleaseServer& server, const QString& repositoryPath,
                       const QByteArray& content, bool legacy = false,
                       const QString& signedPath = {}) const;

private:
    bool run(const QStringList& arguments) const;

    QTemporaryDir directory;
    QString publicKey;
    QString release = QStringLiteral("1.5");
    mutable QString failure;
};

}  // namespace quendix::testing
