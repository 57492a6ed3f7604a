/*
 * Reads minisign signature files and decides whether one may be believed for a demanded file.
 * acceptSignature() parses the text, checks the global signature under the key and only then looks
 * for path and release in the trusted comment, which proves nothing before that check. The first
 * step that fails supplies the reason. The signature over the file's content is handed on in the
 * result but not checked here. signingDateWarning() stands apart: it returns a text for the log
 * and refuses nothing.
 */
#include <QuendixUpdater/trust/minisign_signature.h>

#include <QByteArrayList>
#include <QString>

#include <sodium.h>

#include <algorithm>

namespace quendix {

namespace {

// The blank after the colon is part of both prefixes, so a line without it does not parse.
const QByteArray untrustedPrefix = QByteArrayLiteral("untrusted comment: ");
const QByteArray trustedPrefix = QByteArrayLiteral("trusted comment: ");

// Lines without their ends; one final line end is allowed, nothing after it.
std::optional<QByteArrayList> fourLines(QByteArrayView content)
{
    QByteArrayList lines = content.toByteArray().split('\n');
    // Text that ends in a line end splits into five parts, the last one empty. A further blank
    // line would make six, and the size check below refuses that.
    if (lines.size() == 5 && lines.back().isEmpty())
        lines.removeLast();
    if (lines.size() != 4)
        return std::nullopt;
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// The signing date is the signer's calendar day, which may be a day ahead of UTC's; a date
// further ahead would keep an old version file looking new for ever.
constexpr qint64 maxDaysAhead = 1;

std::optional<MinisignSignature::Form> formOf(std::uint8_t first, std::uint8_t second)
{
    if (first == 'E' && second == 'D')
        return MinisignSignature::Form::Prehashed;
    if (first == 'E' && second == 'd')
        return MinisignSignature::Form::Legacy;
    return std::nullopt;
}

// A file signed for an older release, replayed with its genuine signature, must not be
// installed with a newer one.
std::optional<QString> releaseRefusal(const MinisignSignature& signature,
                                      const SignatureDemand& demand)
{
    // Tested before the release, which may be unset in such a demand and would otherwise lead to a
    // refusal.
    if (demand.anyRelease)
        return std::nullopt;
    if (!demand.release)
        return QStringLiteral("no release chosen to check it for");
    if (signature.namesRelease(*demand.release))
        return std::nullopt;
    return QStringLiteral("signed for another release than ") + *demand.release;
}

}  // namespace

std::optional<MinisignSignature> MinisignSignature::parse(QByteArrayView fileContent)
{
    const std::optional<QByteArrayList> lines = fourLines(fileContent);
    if (!lines || !(*lines)[0].startsWith(untrustedPrefix) ||
        !(*lines)[2].startsWith(trustedPrefix))
        return std::nullopt;
    // algorithm (2) | key id (8) | signature (64)
    std::array<std::uint8_t, 74> raw{};
    MinisignSignature parsed;
    // Both lines must decode before a result exists, so a half-filled signature never reaches the
    // caller.
    if (!decodeBase64Exactly((*lines)[1], raw.data(), raw.size()) ||
        !decodeBase64Exactly((*lines)[3], parsed.globalSignature.data(),
                             parsed.globalSignature.size()))
        return std::nullopt;
    const std::optional<Form> form = formOf(raw[0], raw[1]);
    if (!form)
        return std::nullopt;
    parsed.form = *form;
    // Bytes 0 and 1 were the form, so the key id is bytes 2 to 9 and the signature bytes 10 to 73.
    std::copy(raw.begin() + 2, raw.begin() + 10, parsed.keyId.begin());
    std::copy(raw.begin() + 10, raw.end(), parsed.signature.begin());
    parsed.trustedComment = (*lines)[2].mid(trustedPrefix.size());
    // minisign itself drops every trailing CR of this line before checking the global
    // signature, so a file it accepts reads the same here.
    while (parsed.trustedComment.endsWith('\r'))
        parsed.trustedComment.chop(1);
    return parsed;
}

bool MinisignSignature::isVouchedForBy(const MinisignPublicKey& key) const
{
    // A differing key id settles the matter before any cryptography; libsodium has to be
    // initialised before the verification below.
    if (keyId != key.keyId || !initialiseSodium())
        return false;
    // The global signature covers the 64 raw signature bytes followed directly by the comment
    // without its prefix: a comment of 20 bytes makes a text of 84.
    QByteArray signedText(reinterpret_cast<const char*>(signature.data()), signature.size());
    signedText.append(trustedComment);
    return crypto_sign_verify_detached(
               globalSignature.data(),
               reinterpret_cast<const unsigned char*>(signedText.constData()),
               static_cast<unsigned long long>(signedText.size()), key.key.data()) == 0;
}

QByteArrayList MinisignSignature::commentFields() const
{
    // Works on a copy, because isVouchedForBy() needs the comment's exact bytes, tabs included.
    // Two separators in a row give an empty field, which matches none of the searches.
    QByteArray normalised = trustedComment;
    normalised.replace('\t', ' ');
    return normalised.split(' ');
}

bool MinisignSignature::namesPath(QStringView repositoryPath) const
{
    return commentFields().contains(QByteArrayLiteral("path:") + repositoryPath.toUtf8());
}

bool MinisignSignature::namesRelease(QStringView versionText) const
{
    // The whole field has to be equal, so "release:1.5.1" does not count as release 1.5.
    return commentFields().contains(QByteArrayLiteral("release:") + versionText.toUtf8());
}

std::optional<QDate> MinisignSignature::signedOn() const
{
    const QByteArray prefix = QByteArrayLiteral("signed:");
    for (const QByteArray& field : commentFields()) {
        if (!field.startsWith(prefix))
            continue;
        const QDate date =
            QDate::fromString(QString::fromLatin1(field.mid(prefix.size())), Qt::ISODate);
        // The first field with the prefix decides, even when its date is unreadable; later ones
        // are not tried.
        return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
    }
    return std::nullopt;
}

std::variant<MinisignSignature, QString> acceptSignature(QByteArrayView signatureFile,
                                                         const MinisignPublicKey& key,
                                                         const SignatureDemand& demand)
{
    const std::optional<MinisignSignature> signature = MinisignSignature::parse(signatureFile);
    if (!signature)
        return QStringLiteral("unreadable signature file");
    // Has to come before the path and release checks, which read the comment this call vouches
    // for.
    if (!signature->isVouchedForBy(key))
        return QStringLiteral("not signed with the release key");
    if (!signature->namesPath(demand.repositoryPath))
        return QStringLiteral("signed for another path");
    if (const std::optional<QString> refusal = releaseRefusal(*signature, demand))
        return *refusal;
    return *signature;
}

std::optional<QString> signingDateWarning(const MinisignSignature& signature,
                                          const QString& repositoryPath, QDate today,
                                          int maxAgeDays)
{
    const std::optional<QDate> signedOn = signature.signedOn();
    if (!signedOn)
        return QStringLiteral(
                   "warning: the signature of %1 carries no signing date "
                   "(signed:YYYY-MM-DD)")
            .arg(repositoryPath);
    // Positive for a past date, negative for a future one. Signed one day ahead gives -1 and
    // passes; two days ahead gives -2 and is warned about. With a limit of 180, day 180 still
    // passes and day 181 does not.
    const qint64 age = signedOn->daysTo(today);
    if (age < -maxDaysAhead)
        return QStringLiteral(
                   "warning: %1 was signed on %2, %3 days in the future (more than "
                   "%4): its age cannot be judged, and the release server may be "
                   "holding back newer releases")
            .arg(repositoryPath, signedOn->toString(Qt::ISODate))
            .arg(-age)
            .arg(maxDaysAhead);
    if (age > maxAgeDays)
        return QStringLiteral(
                   "warning: %1 was signed on %2, %3 days ago (more than %4): the "
                   "release server may be holding back newer releases")
            .arg(repositoryPath, signedOn->toString(Qt::ISODate))
            .arg(age)
            .arg(maxAgeDays);
    return std::nullopt;
}

}  // namespace quendix
