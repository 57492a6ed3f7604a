#include <QuendixUpdater/release/release_fetcher.h>

#include <QuendixUpdater/trust/content_verifier.h>
#include <QuendixUpdater/log/error_log.h>
#include <QuendixUpdater/release/release_file_caps.h>
#include <QuendixUpdater/install/staged_file_sink.h>
#include <QuendixUpdater/trust/verifying_sink.h>

#include <QByteArray>
#include <QDateTime>

#include <utility>

namespace quendix {

namespace {

const QString signatureSuffix = QStringLiteral(".minisig");

void logSignatureFailure(const QString& repositoryPath, const QString& reason)
{
    writeErrorLogLine(QStringLiteral("signature check failed for ") + repositoryPath +
                      QStringLiteral(": ") + reason);
}

// The signing date is the signer's calendar day, which may be a day ahead of UTC's; a date
// further ahead would keep an old version file looking new for ever.
constexpr qint64 maxDaysAhead = 1;

// Refuses a body that grows beyond the size its description lists.
class CappedSink final : public BodySink {
public:
    CappedSink(BodySink& target, std::uint64_t maxBytes) : target(target), maxBytes(maxBytes) {}

    bool begin() override
    {
        received = 0;
        return target.begin();
    }
    bool write(QByteArrayView piece) override
    {
        received += static_cast<std::uint64_t>(piece.size());
        return !overflowed() && target.write(piece);
    }
    [[nodiscard]] bool overflowed() const { return received > maxBytes; }

private:
    BodySink& target;
    std::uint64_t maxBytes;
    std::uint64_t received = 0;
};

bool isMissingFile(const RequestFailure& failure)
{
    return failure.kind == RequestFailure::Kind::Status &&
           (failure.status == 404 || failure.status == 410);
}

}  // namespace

ReleaseFetcher::ReleaseFetcher(const HttpsClient& client, const ReleaseAddresses& addresses,
                               ReleaseTrust trust)
    : client(client), addresses(addresses), trust(std::move(trust))
{
}

std::optional<QString> ReleaseFetcher::fetchText(const QString& repositoryPath,
                                                 std::uint64_t maxBytes) const
{
    transferFailure.reset();
    fileMissing = false;
    const QString url = addresses.repositoryFile(repositoryPath);
    if (!trust.signaturesRequired) {
        std::optional<QString> text = client.getText(url, maxBytes);
        if (!text)
            noteTransferFailure(repositoryPath);
        return text;
    }
    const std::optional<MinisignSignature> signature = acceptedSignature(repositoryPath);
    if (!signature)
        return std::nullopt;
    const std::optional<QByteArray> body = client.getBytes(url, maxBytes);
    if (!body) {
        noteTransferFailure(repositoryPath);
        return std::nullopt;
    }
    ContentVerifier verifier(*trust.key, *signature);
    verifier.update(*body);
    if (!verifier.holds(*body)) {
        refuse(repositoryPath, QStringLiteral("content does not match"));
        return std::nullopt;
    }
    // Signed bytes are read as the UTF-8 they were signed as, whatever the server declares.
    return QString::fromUtf8(*body);
}

bool ReleaseFetcher::fetchToStaged(const QString& repositoryPath, const QString& stagedPath,
                                   const std::function<void()>& onResponseBegun,
                                   std::uint64_t maxBytes) const
{
    transferFailure.reset();
    fileMissing = false;
    const QString url = addresses.repositoryFile(repositoryPath);
    return stageChecked(repositoryPath, stagedPath, onResponseBegun, [&](BodySink& target) {
        CappedSink sink(target, maxBytes);
        if (client.getStreamed(url, sink))
            return true;
        noteTransferFailure(repositoryPath);
        if (sink.overflowed())
            transferFailure = TransferFailure{repositoryPath, RequestFailure::Kind::TooLarge};
        return false;
    });
}

bool ReleaseFetcher::produceToStaged(const QString& repositoryPath, const QString& stagedPath,
                                     const std::function<bool(BodySink&)>& produce) const
{
    transferFailure.reset();
    fileMissing = false;
    return stageChecked(
        repositoryPath, stagedPath, [] {}, produce);
}

bool ReleaseFetcher::stageChecked(const QString& repositoryPath, const QString& stagedPath,
                                  const std::function<void()>& onResponseBegun,
                                  const std::function<bool(BodySink&)>& fill) const
{
    StagedFileSink file(stagedPath, onResponseBegun);
    if (!trust.signaturesRequired)
        return fill(file) && file.finish();
    const std::optional<MinisignSignature> signature = acceptedSignature(repositoryPath);
    if (!signature)
        return false;
    ContentVerifier verifier(*trust.key, *signature);
    VerifyingSink sink(file, verifier);
    if (!fill(sink))
        return false;
    // The legacy form signs the content itself: it is checked over the staged file, mapped.
    const std::optional<QByteArrayView> content =
        verifier.needsWholeContent() ? file.stagedContent()
                                     : std::optional<QByteArrayView>(QByteArrayView());
    if (!content)
        return false;
    if (!verifier.holds(*content)) {
        refuse(repositoryPath, QStringLiteral("content does not match"));
        return false;
    }
    return file.finish();
}

void ReleaseFetcher::refuse(const QString& repositoryPath, const QString& reason) const
{
    if (!refusalsKept)
        logSignatureFailure(repositoryPath, reason);
    else if (refusalsKept->isEmpty())
        *refusalsKept = QStringLiteral("signature check failed: ") + reason;
}

void ReleaseFetcher::noteTransferFailure(const QString& repositoryPath) const
{
    const RequestFailure reason = client.lastFailure();
    fileMissing = isMissingFile(reason);
    if (reason.kind != RequestFailure::Kind::None && reason.kind != RequestFailure::Kind::Cancelled)
        transferFailure = TransferFailure{repositoryPath, reason};
}

std::optional<MinisignSignature> ReleaseFetcher::acceptedSignature(
    const QString& repositoryPath) const
{
    if (!trust.key) {
        refuse(repositoryPath, QStringLiteral("the built-in release key is unusable"));
        return std::nullopt;
    }
    const std::optional<QByteArray> file = fetchSignatureFile(repositoryPath);
    if (!file) {
        // Only the server's answer says the file is missing; a failed connection says nothing.
        fileMissing = isMissingFile(client.lastFailure());
        if (fileMissing)
            refuse(repositoryPath, QStringLiteral("no signature file"));
        else
            noteTransferFailure(repositoryPath + signatureSuffix);
        return std::nullopt;
    }
    const std::optional<MinisignSignature> signature = MinisignSignature::parse(*file);
    if (!signature) {
        refuse(repositoryPath, QStringLiteral("unreadable signature file"));
        return std::nullopt;
    }
    if (!signature->isVouchedForBy(*trust.key)) {
        refuse(repositoryPath, QStringLiteral("not signed with the release key"));
        return std::nullopt;
    }
    if (!signature->namesPath(repositoryPath)) {
        refuse(repositoryPath, QStringLiteral("signed for another path"));
        return std::nullopt;
    }
    if (!isForThisRelease(repositoryPath, *signature))
        return std::nullopt;
    return signature;
}

// A file signed for an older release, replayed with its genuine signature, must not be
// installed with a newer one.
bool ReleaseFetcher::isForThisRelease(const QString& repositoryPath,
                                      const MinisignSignature& signature) const
{
    if (repositoryPath == ReleaseAddresses::remoteVersionFilePath()) {
        warnAboutSigningDate(signature);
        return true;
    }
    if (!boundRelease) {
        refuse(repositoryPath, QStringLiteral("no release chosen to check it for"));
        return false;
    }
    if (signature.namesRelease(*boundRelease))
        return true;
    refuse(repositoryPath, QStringLiteral("signed for another release than ") + *boundRelease);
    return false;
}

void ReleaseFetcher::warnAboutSigningDate(const MinisignSignature& versionSignature) const
{
    const std::optional<QDate> signedOn = versionSignature.signedOn();
    const qint64 age =
        signedOn ? signedOn->daysTo(QDateTime::currentDateTimeUtc().date()) : qint64{0};
    const bool plausible = signedOn && age <= trust.maxSignedAgeDays && -age <= maxDaysAhead;
    if (plausible || std::exchange(ageWarned, true))
        return;
    const QString path = ReleaseAddresses::remoteVersionFilePath();
    if (!signedOn) {
        writeErrorLogLine(QStringLiteral("warning: the signature of %1 carries no signing date "
                                         "(signed:YYYY-MM-DD)")
                              .arg(path));
    } else if (age < 0) {
        writeErrorLogLine(QStringLiteral("warning: %1 was signed on %2, %3 days in the future "
                                         "(more than %4): its age cannot be judged, and the "
                                         "release server may be holding back newer releases")
                              .arg(path, signedOn->toString(Qt::ISODate))
                              .arg(-age)
                              .arg(maxDaysAhead));
    } else {
        writeErrorLogLine(QStringLiteral("warning: %1 was signed on %2, %3 days ago (more than "
                                         "%4): the release server may be holding back newer "
                                         "releases")
                              .arg(path, signedOn->toString(Qt::ISODate))
                              .arg(age)
                              .arg(trust.maxSignedAgeDays));
    }
}

std::optional<QByteArray> ReleaseFetcher::fetchSignatureFile(const QString& repositoryPath) const
{
    return client.getBytes(addresses.repositoryFile(repositoryPath + signatureSuffix),
                           signatureFileMaxBytes);
}

}  // namespace quendix
