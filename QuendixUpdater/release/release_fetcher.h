#pragma once
// Fetches files of the release repository by their repository path (the path below
// "raw/branch/master/"). When the trust demands signatures, each file's signature
// "<path>.minisig" is fetched right before it, and the file is believed, or kept for the
// commit, only once that signature holds for its content and names its path.

#include <QuendixUpdater/transport/https_client.h>
#include <QuendixUpdater/trust/minisign_signature.h>
#include <QuendixUpdater/release/release_repository.h>
#include <QuendixUpdater/trust/release_trust.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace quendix {

// A request of a fetch that came back without response, and why.
struct TransferFailure {
    QString repositoryPath;  // the file's, or its signature file's
    RequestFailure reason;
};

class ReleaseFetcher {
public:
    // Both must outlive the fetcher.
    ReleaseFetcher(const HttpsClient& client, const ReleaseAddresses& addresses,
                   ReleaseTrust trust);

    // Every file but config/version is believed only when its signature names this release
    // (its version text); before a release is chosen, none is.
    void bindToRelease(QString versionText) { boundRelease = std::move(versionText); }

    // The file as text, or no value: no response, a body over `maxBytes`, or a signature that
    // does not hold (logged).
    [[nodiscard]] std::optional<QString> fetchText(const QString& repositoryPath,
                                                   std::uint64_t maxBytes) const;

    // Streams the file into `stagedPath` and keeps it there, synced, only when the file is
    // complete and its signature holds (logged when not); otherwise nothing stays.
    // `onResponseBegun` runs once a successful response has begun, before the file is opened.
    // A body longer than `maxBytes` fails as "too large".
    [[nodiscard]] bool fetchToStaged(const QString& repositoryPath, const QString& stagedPath,
                                     const std::function<void()>& onResponseBegun,
                                     std::uint64_t maxBytes = UINT64_MAX) const;

    // As fetchToStaged, with the content written by `produce` (e.g. decoded from a cheaper
    // form) instead of fetched, and checked against the signature of `repositoryPath` just as
    // that file's download is. `produce` returns false when it could not write it all.
    [[nodiscard]] bool produceToStaged(const QString& repositoryPath, const QString& stagedPath,
                                       const std::function<bool(BodySink&)>& produce) const;

    // True when the last fetch failed because the server has no such file, or in a signed
    // build no signature file for it (404 or 410).
    [[nodiscard]] bool lastFileMissing() const { return fileMissing; }

    // While `into` is set, a refused signature is not logged but its reason kept there (the
    // first one): a cheaper form that fails is worth one line of its caller's.
    void keepRefusalsIn(QString* into) const { refusalsKept = into; }

    // The failed transfer that ended the last fetch, if a transfer ended it (rather than a
    // signature, which is logged here, or a cancel request); the caller logs it.
    [[nodiscard]] const std::optional<TransferFailure>& lastTransferFailure() const
    {
        return transferFailure;
    }

private:
    [[nodiscard]] bool stageChecked(const QString& repositoryPath, const QString& stagedPath,
                                    const std::function<void()>& onResponseBegun,
                                    const std::function<bool(BodySink&)>& fill) const;
    void refuse(const QString& repositoryPath, const QString& reason) const;
    void noteTransferFailure(const QString& repositoryPath) const;
    // The signature of `repositoryPath`, believed and naming that path; logs why when not.
    [[nodiscard]] std::optional<MinisignSignature> acceptedSignature(
        const QString& repositoryPath) const;
    [[nodiscard]] std::optional<QByteArray> fetchSignatureFile(const QString& repositoryPath) const;
    [[nodiscard]] bool isForThisRelease(const QString& repositoryPath,
                                        const MinisignSignature& signature) const;
    // A signing date that is missing, too old or in the future is warned about, once.
    void warnAboutSigningDate(const MinisignSignature& versionSignature) const;

    const HttpsClient& client;
    const ReleaseAddresses& addresses;
    ReleaseTrust trust;
    std::optional<QString> boundRelease;
    mutable bool ageWarned = false;  // once per fetcher: the check and each run read the file
    mutable std::optional<TransferFailure> transferFailure;
    mutable QString* refusalsKept = nullptr;
    mutable bool fileMissing = false;
};

}  // namespace quendix
