/*
 * Fetches release files, either as text in memory or into a staged file, and checks them against a
 * separate signature file when the build demands one. Both ways start with checkedRequest, which
 * settles the address and the accepted signature before the content is asked for. File content
 * runs through a chain of sinks into the staged file, which is finished only after the signature
 * held. A FetchFailure keeps apart a failed request, a refused signature and a staged file that
 * could not be written.
 */
#include <QuendixUpdater/release/release_fetcher.h>

#include <QuendixUpdater/trust/content_verifier.h>
#include <QuendixUpdater/release/release_file_caps.h>
#include <QuendixUpdater/install/staged_file_sink.h>
#include <QuendixUpdater/trust/verifying_sink.h>

#include <QByteArray>

#include <utility>

namespace quendix {

namespace {

const QString signatureSuffix = QStringLiteral(".minisig");

// Refuses a body that grows beyond the size its description lists.
class CappedSink final : public BodySink {
public:
    // Keeps a reference, so the target must outlive this sink.
    CappedSink(BodySink& target, std::uint64_t maxBytes) : target(target), maxBytes(maxBytes) {}

    bool begin() override
    {
        // A body that is begun again is counted from zero.
        received = 0;
        return target.begin();
    }
    bool write(QByteArrayView piece) override
    {
        // Counted before it is passed on, so the piece that crosses the limit never reaches the
        // target. With a limit of 10, pieces of 6 and 6 bring the count to 12 and the target gets
        // only the first; exactly 10 bytes pass.
        received += static_cast<std::uint64_t>(piece.size());
        return !overflowed() && target.write(piece);
    }
    // Stays true after the refused write, which lets the caller tell this limit from another
    // reason for stopping.
    [[nodiscard]] bool overflowed() const { return received > maxBytes; }

private:
    BodySink& target;
    std::uint64_t maxBytes;
    std::uint64_t received = 0;
};

}  // namespace

// A refusal outranks the request: a missing signature file sets both and is no transfer failure
// here. A cancelled request is none either.
std::optional<RequestFailure> FetchFailure::transfer() const
{
    if (request.kind == RequestFailure::Kind::None ||
        request.kind == RequestFailure::Kind::Cancelled || !refusal.isEmpty())
        return std::nullopt;
    return request;
}

// For "a.txt" this is "a.txt.minisig" when the signature request failed.
QString FetchFailure::requestPath() const
{
    return ofSignatureFile ? repositoryPath + signatureSuffix : repositoryPath;
}

QString FetchFailure::reason(const QString& otherwise) const
{
    if (!refusal.isEmpty())
        return QStringLiteral("signature check failed: ") + refusal;
    const std::optional<RequestFailure> failed = transfer();
    return failed ? QStringLiteral("download failed: ") + failed->text() : otherwise;
}

std::optional<QString> FetchFailure::refusalLine() const
{
    if (refusal.isEmpty())
        return std::nullopt;
    return QStringLiteral("signature check failed for ") + repositoryPath + QStringLiteral(": ") +
           refusal;
}

ReleaseFetcher::ReleaseFetcher(const ReleaseTransport& transport, const ReleaseAddresses& addresses,
                               ReleaseTrust trust)
    : client(transport), addresses(addresses), trust(std::move(trust))
{
}

FetchedText ReleaseFetcher::fetchText(const QString& repositoryPath, std::uint64_t maxBytes) const
{
    std::variant<CheckedRequest, FetchFailure> checked = checkedRequest(repositoryPath);
    // No content is requested once the signature step has failed.
    if (FetchFailure* refused = std::get_if<FetchFailure>(&checked))
        return {std::nullopt, std::move(*refused), std::nullopt};
    const CheckedRequest& request = std::get<CheckedRequest>(checked);
    if (!request.signature) {
        Response<QString> response = client.getText(request.url, maxBytes);
        // The failure part is filled in on success too, so the body tells whether the text
        // arrived.
        return {std::move(response.body),
                {std::move(response.failure), repositoryPath, false, {}},
                std::nullopt};
    }
    // Fetched as raw bytes because the signature covers the exact bytes, which decoding to text
    // could change.
    const Response<QByteArray> response = client.getBytes(request.url, maxBytes);
    if (!response.body)
        return {std::nullopt, {response.failure, repositoryPath, false, {}}, request.signature};
    // The key can be read without a test: checkedRequest hands out a signature only after it found
    // a key.
    ContentVerifier verifier(*trust.key, *request.signature);
    verifier.update(*response.body);
    if (!verifier.holds(*response.body))
        return {std::nullopt,
                {{}, repositoryPath, false, QStringLiteral("content does not match")},
                request.signature};
    // Signed bytes are read as the UTF-8 they were signed as, whatever the server declares.
    return {QString::fromUtf8(*response.body), {}, request.signature};
}

FetchedFile ReleaseFetcher::fetchToStaged(const QString& repositoryPath,
                                          const InstallationPath& staged,
                                          const std::function<void()>& onResponseBegun,
                                          std::uint64_t maxBytes) const
{
    return stageChecked(repositoryPath, staged, onResponseBegun,
                        [&](const QString& url, BodySink& target) -> std::optional<RequestFailure> {
                            // Wraps whatever sink stageChecked passes in, so the limit applies
                            // with and without a signature.
                            CappedSink sink(target, maxBytes);
                            RequestFailure failure = client.getStreamed(url, sink);
                            if (failure.kind == RequestFailure::Kind::None)
                                return std::nullopt;
                            // The client sees only a sink that refused a piece, so the real reason
                            // is put in its place here.
                            if (sink.overflowed())
                                return RequestFailure::Kind::TooLarge;
                            return failure;
                        });
}

FetchedFile ReleaseFetcher::produceToStaged(const QString& repositoryPath,
                                            const InstallationPath& staged,
                                            const std::function<bool(BodySink&)>& produce) const
{
    // Produced content passes the same signature check as downloaded content: the signature is
    // still fetched, and only the file's own address goes unused.
    return stageChecked(
        repositoryPath, staged, [] {},
        [&](const QString&, BodySink& sink) -> std::optional<RequestFailure> {
            // A producer that fails sent no request: its failure carries none.
            return produce(sink) ? std::nullopt : std::optional(RequestFailure());
        });
}

// Shared path of both staging methods. `fill` puts the content into the sink it is given and
// returns no value on success; everything before and after it is the same for a download and a
// local producer.
FetchedFile ReleaseFetcher::stageChecked(const QString& repositoryPath,
                                         const InstallationPath& staged,
                                         const std::function<void()>& onResponseBegun,
                                         const Fill& fill) const
{
    StagedFileSink file(staged.text, staged.relative, onResponseBegun);
    // What the staged file could not write is no transfer's fault: it fails as not taken, with
    // the line the file logged.
    const auto notWritten = [&](RequestFailure request) -> FetchedFile {
        // A request that failed for its own reason keeps it; only one without a kind becomes
        // NotTaken.
        if (file.failure() && request.kind == RequestFailure::Kind::None)
            request = RequestFailure::Kind::NotTaken;
        return {
            false,
            {std::move(request), repositoryPath, false, {}, file.failure().value_or(QString())}};
    };
    std::variant<CheckedRequest, FetchFailure> checked = checkedRequest(repositoryPath);
    if (FetchFailure* refused = std::get_if<FetchFailure>(&checked))
        return {false, std::move(*refused)};
    const CheckedRequest& request = std::get<CheckedRequest>(checked);
    if (!request.signature) {
        if (std::optional<RequestFailure> failed = fill(request.url, file))
            return notWritten(std::move(*failed));
        if (!file.finish())
            return notWritten({});
        return {true, {}};
    }
    ContentVerifier verifier(*trust.key, *request.signature);
    // The verifier gets no direct update here, unlike in fetchText; it is fed through this sink
    // while the file is filled.
    VerifyingSink sink(file, verifier);
    if (std::optional<RequestFailure> failed = fill(request.url, sink))
        return notWritten(std::move(*failed));
    // The legacy form signs the content itself: it is checked over the staged file, mapped.
    const std::optional<QByteArrayView> content =
        verifier.needsWholeContent() ? file.stagedContent()
                                     : std::optional<QByteArrayView>(QByteArrayView());
    // Only the form that needs the whole content can end here, when the staged file could not be
    // read back; the other form gets an empty view, which is a value.
    if (!content)
        return notWritten({});
    // Has to stand before finish, so that content that does not match is never finished as a
    // staged file.
    if (!verifier.holds(*content))
        return {false, {{}, repositoryPath, false, QStringLiteral("content does not match")}};
    if (!file.finish())
        return notWritten({});
    return {true, {}};
}

// The signature, when the build demands one, is fetched and believed before the file itself.
std::variant<ReleaseFetcher::CheckedRequest, FetchFailure> ReleaseFetcher::checkedRequest(
    const QString& repositoryPath) const
{
    const QString url = addresses.repositoryFile(repositoryPath);
    // Tested before the key, so a build that demands no signatures works without one and sends no
    // extra request.
    if (!trust.signaturesRequired)
        return CheckedRequest{url, std::nullopt};
    const QString signatureUrl = addresses.repositoryFile(repositoryPath + signatureSuffix);
    // Ends before any request is sent, as no signature could be checked without a key.
    if (!trust.key)
        return FetchFailure{
            {}, repositoryPath, false, QStringLiteral("the built-in release key is unusable")};
    const Response<QByteArray> file = client.getBytes(signatureUrl, signatureFileMaxBytes);
    if (!file.body) {
        // Only the server's answer says the file is missing; a failed connection says nothing.
        const QString refusal =
            file.failure.isMissingFile() ? QStringLiteral("no signature file") : QString();
        // Marked as the signature's own request, so that requestPath names that file. With an
        // empty refusal it counts as a failed transfer, otherwise as a failed signature check.
        return FetchFailure{file.failure, repositoryPath, true, refusal};
    }
    const bool isVersionFile = repositoryPath == ReleaseAddresses::remoteVersionFilePath();
    // The signature is judged together with the path it was fetched for, the bound release and
    // whether this is the version file, not by the key alone.
    std::variant<MinisignSignature, QString> accepted =
        acceptSignature(*file.body, *trust.key, {repositoryPath, boundRelease, isVersionFile});
    if (QString* refusal = std::get_if<QString>(&accepted))
        return FetchFailure{{}, repositoryPath, false, std::move(*refusal)};
    return CheckedRequest{url, std::get<MinisignSignature>(std::move(accepted))};
}

}  // namespace quendix
