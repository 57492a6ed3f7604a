#pragma once
// A minisign signature file ("<file>.minisig"): a signature of the file's content under one
// key, and a global signature that protects the trusted comment.

#include <QuendixUpdater/trust/minisign_key.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

namespace quendix {

struct MinisignSignature {
    // Prehashed ("ED", minisign's default): the signature is over the BLAKE2b-512 of the
    // content. Legacy ("Ed"): over the content itself.
    enum class Form { Prehashed, Legacy };

    Form form = Form::Prehashed;
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 64> signature{};
    QByteArray trustedComment;  // the protected text, without prefix and line end
    std::array<std::uint8_t, 64> globalSignature{};

    // The four lines of a signature file (LF or CR LF line ends); no value for anything else.
    static std::optional<MinisignSignature> parse(QByteArrayView fileContent);

    // The key ids match and the global signature over signature and trusted comment holds
    // under `key`: only then may the trusted comment be believed.
    [[nodiscard]] bool isVouchedForBy(const MinisignPublicKey& key) const;

    // One of the trusted comment's fields, separated by tabs or blanks, is "path:" + `path`.
    [[nodiscard]] bool namesPath(QStringView repositoryPath) const;
    // One field is "release:" + `versionText`.
    [[nodiscard]] bool namesRelease(QStringView versionText) const;
    // The date of the first "signed:YYYY-MM-DD" field; no value without a readable one.
    [[nodiscard]] std::optional<QDate> signedOn() const;

private:
    [[nodiscard]] QByteArrayList commentFields() const;
};

// What a release file's signature must name in its trusted comment.
struct SignatureDemand {
    QString repositoryPath;
    // The release being installed, as its version text; none before one is chosen, when only
    // a file that names no release is believed.
    std::optional<QString> release;
    // The file names no release (the version file, read to choose one).
    bool anyRelease = false;
};

// The signature in `signatureFile` when it may be believed for the demanded file: it reads,
// the release key vouches for its trusted comment, and that names the file's path and
// release. Otherwise the reason for the log.
std::variant<MinisignSignature, QString> acceptSignature(QByteArrayView signatureFile,
                                                         const MinisignPublicKey& key,
                                                         const SignatureDemand& demand);

// A signing date that is missing, older than `maxAgeDays` or further ahead than the signer's
// calendar day may be: the warning for the log, naming the file as `repositoryPath`.
std::optional<QString> signingDateWarning(const MinisignSignature& signature,
                                          const QString& repositoryPath, QDate today,
                                          int maxAgeDays);

}  // namespace quendix
