#include <QuendixUpdater/release/release_fetcher.h>

#include <QuendixUpdater/trust/content_verifier.h>
#include <QuendixUpdater/release/release_file_caps.h>
#include <QuendixUpdater/install/staged_file_sink.h>
#include <QuendixUpdater/trust/verifying_sink.h>

#include <quendix/update/update_log.h>

#include <QByteArray>
#include <QDateTime>

#include <utility>

namespace quendix {

namespace {

const QString signatureSuffix = QStringLiteral(".minisig");

void logSignatureFailure(const QString& repositoryPath, const QString& reason)
{
    writeUpdateLogLine(QStringLiteral("signature check failed for ") + repositoryPath +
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

// A failed request of the file itself.
FetchFailure failedRequest(RequestFailure reason)
{
    return {std::move(reason), false, {}};
}

}  // namespace

bool FetchFailure::fileMissing() const
{
    return isMissingFile(request);
}

std::optional<RequestFailure> FetchFailure::transfer() const
{
    if (request.kind == RequestFailure::Kind::None ||
        request.kind == RequestFailure::Kind::Cancelled || !refusal.isEmpty())
        return std::nullopt;
    return request;
}

QString FetchFailure::requestPath(const QString& repositoryPath) const
{
    return ofSignatureFile ? repositoryPath + signatureSuffix : repositoryPath;
}

ReleaseFetcher::ReleaseFetcher(const HttpsClient& client, const ReleaseAddresses& addresses,
                               ReleaseTrust trust)
    : client(client), addresses(addresses), trust(std::move(trust))
{
}

ReleaseFetcher ReleaseFetcher::returningRefusals() const
{
    ReleaseFetcher quiet = *this;
    quiet.logsRefusals = false;
    return quiet;
}

FetchedText ReleaseFetcher::fetchText(const QString& repositoryPath, std::uint64_t maxBytes) const
{
    const QString url = addresses.repositoryFile(repositoryPath);
    if (!trust.signaturesRequired) {
        Response<QString> response = client.getText(url, maxBytes);
        if (!response.body)
            return {std::nullopt, failedRequest(std::move(response.failure))};
        return {std::move(response.body), {}};
    }
    std::variant<MinisignSignature, FetchFailure> signature = acceptedSignature(repositoryPath);
    if (FetchFailure* refused = std::get_if<FetchFailure>(&signature))
        return {std::nullopt, std::move(*refused)};
    const Response<QByteArray> response = client.getBytes(url, maxBytes);
    if (!response.body)
        return {std::nullopt, failedRequest(response.failure)};
    ContentVerifier verifier(*trust.key, std::get<MinisignSignature>(signature));
    verifier.update(*response.body);
    if (!verifier.holds(*response.body))
        return {std::nullopt, refuse(repositoryPath, QStringLiteral("content does not match"))};
    // Signed bytes are read as the UTF-8 they were signed as, whatever the server declares.
    return {QString::fromUtf8(*response.body), {}};
}

FetchedFile ReleaseFetcher::fetchToStaged(const QString& repositoryPath, const QString& stagedPath,
                                          const std::function<void()>& onResponseBegun,
                                          std::uint64_t maxBytes) const
{
    const QString url = addresses.repositoryFile(repositoryPath);
    return stageChecked(repositoryPath, stagedPath, onResponseBegun,
                        [&](BodySink& target) -> std::optional<RequestFailure> {
                            CappedSink sink(target, maxBytes);
                            RequestFailure failure = client.getStreamed(url, sink);
                            if (failure.kind == RequestFailure::Kind::None)
                                return std::nullopt;
                            if (sink.overflowed())
                                return RequestFailure::Kind::TooLarge;
                            return failure;
                        });
}

FetchedFile ReleaseFetcher::produceToStaged(const QString& repositoryPath,
                                            const QString& stagedPath,
                                            const std::function<bool(BodySink&)>& produce) const
{
    return stageChecked(
        repositoryPath, stagedPath, [] {},
        [&](BodySink& sink) -> std::optional<RequestFailure> {
            // A producer that fails sent no request: its failure carries none.
            return produce(sink) ? std::nullopt : std::optional(RequestFailure());
        });
}

FetchedFile ReleaseFetcher::stageChecked(
    const QString& repositoryPath, const QString& stagedPath,
    const std::function<void()>& onResponseBegun,
    const std::function<std::optional<RequestFailure>(BodySink&)>& fill) const
{
    StagedFileSink file(stagedPath, onResponseBegun);
    if (!trust.signaturesRequired) {
        if (std::optional<RequestFailure> failed = fill(file))
            return {false, failedRequest(std::move(*failed))};
        return {file.finish(), {}};
    }
    std::variant<MinisignSignature, FetchFailure> signature = acceptedSignature(repositoryPath);
    if (FetchFailure* refused = std::get_if<FetchFailure>(&signature))
        return {false, std::move(*refused)};
    ContentVerifier verifier(*trust.key, std::get<MinisignSignature>(signature));
    VerifyingSink sink(file, verifier);
    if (std::optional<RequestFailure> failed = fill(sink))
        return {false, failedRequest(std::move(*failed))};
    // The legacy form signs the content itself: it is checked over the staged file, mapped.
    const std::optional<QByteArrayView> content =
        verifier.needsWholeContent() ? file.stagedContent()
                                     : std::optional<QByteArrayView>(QByteArrayView());
    if (!content)
        return {};
    if (!verifier.holds(*content))
        return {false, refuse(repositoryPath, QStringLiteral("content does not match"))};
    return {file.finish(), {}};
}

FetchFailure ReleaseFetcher::refuse(const QString& repositoryPath, const QString& reason) const
{
    if (logsRefusals)
        logSignatureFailure(repositoryPath, reason);
    return {{}, false, reason};
}

std::variant<MinisignSignature, FetchFailure> ReleaseFetcher::acceptedSignature(
    const QString& repositoryPath) const
{
    if (!trust.key)
        return refuse(repositoryPath, QStringLiteral("the built-in release key is unusable"));
    const Response<QByteArray> file = client.getBytes(
        addresses.repositoryFile(repositoryPath + signatureSuffix), signatureFileMaxBytes);
    if (!file.body) {
        // Only the server's answer says the file is missing; a failed connection says nothing.
        FetchFailure failure{file.failure, true, {}};
        if (failure.fileMissing())
            failure.refusal = refuse(repositoryPath, QStringLiteral("no signature file")).refusal;
        return failure;
    }
    const std::optional<MinisignSignature> signature = MinisignSignature::parse(*file.body);
    if (!signature)
        return refuse(repositoryPath, QStringLiteral("unreadable signature file"));
    if (!signature->isVouchedForBy(*trust.key))
        return refuse(repositoryPath, QStringLiteral("not signed with the release key"));
    if (!signature->namesPath(repositoryPath))
        return refuse(repositoryPath, QStringLiteral("signed for another path"));
    if (const std::optional<QString> refusal = releaseRefusal(repositoryPath, *signature))
        return refuse(repositoryPath, *refusal);
    return *signature;
}

// A file signed for an older release, replayed with its genuine signature, must not be
// installed with a newer one.
std::optional<QString> ReleaseFetcher::releaseRefusal(const QString& repositoryPath,
                                                      const MinisignSignature& signature) const
{
    if (repositoryPath == ReleaseAddresses::remoteVersionFilePath()) {
        warnAboutSigningDate(signature);
        return std::nullopt;
    }
    if (!boundRelease)
        return QStringLiteral("no release chosen to check it for");
    if (signature.namesRelease(*boundRelease))
        return std::nullopt;
    return QStringLiteral("signed for another release than ") + *boundRelease;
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
        writeUpdateLogLine(QStringLiteral("warning: the signature of %1 carries no signing date "
                                          "(signed:YYYY-MM-DD)")
                               .arg(path));
    } else if (age < 0) {
        writeUpdateLogLine(QStringLiteral("warning: %1 was signed on %2, %3 days in the future "
                                          "(more than %4): its age cannot be judged, and the "
                                          "release server may be holding back newer releases")
                               .arg(path, signedOn->toString(Qt::ISODate))
                               .arg(-age)
                               .arg(maxDaysAhead));
    } else {
        writeUpdateLogLine(QStringLiteral("warning: %1 was signed on %2, %3 days ago (more than "
                                          "%4): the release server may be holding back newer "
                                          "releases")
                               .arg(path, signedOn->toString(Qt::ISODate))
                               .arg(age)
                               .arg(trust.maxSignedAgeDays));
    }
}

}  // namespace quendix
