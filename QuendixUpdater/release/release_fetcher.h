#pragma once
// Fetches files of the release repository by their repository path (the path below
// "raw/branch/master/"). When the trust demands signatures, each file's signature
// "<path>.minisig" is fetched right before it, and the file is believed, or kept for the
// commit, only once that signature holds for its content and names its path. The fetcher
// logs nothing but what its staged file could not write: why a fetch brought nothing comes
// back in its FetchFailure.

#include <QuendixUpdater/release/release_repository.h>
#include <QuendixUpdater/transport/release_transport.h>
#include <QuendixUpdater/trust/minisign_signature.h>
#include <QuendixUpdater/trust/release_trust.h>

#include <quendix/update/staged_paths.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace quendix {

// Why a fetch brought nothing; empty when nothing failed.
struct FetchFailure {
    // The request that ended the fetch; None when none failed (a refused signature, a body the
    // staged file did not keep).
    RequestFailure request;
    // The file that was fetched.
    QString repositoryPath;
    // That request asked for the file's signature, "<path>.minisig", rather than the file.
    bool ofSignatureFile = false;
    // Why a signature was refused; empty when none was.
    QString refusal;
    // The line the staged file logged when it could not be written, created, mapped or synced
    // (the request then failed as NotTaken, or none was left to fail); empty otherwise.
    QString fileProblem = {};

    // The server has no such file, or in a signed build no signature file for it.
    [[nodiscard]] bool fileMissing() const { return request.isMissingFile(); }
    // The failed request that the caller logs: none when it was cancelled or only told that a
    // signature file is missing, which is a refusal.
    [[nodiscard]] std::optional<RequestFailure> transfer() const;
    // The repository path that the failed request asked for.
    [[nodiscard]] QString requestPath() const;
    // Why the fetch brought nothing, for a line that names the file: the refused signature,
    // else the transfer's failure, else `otherwise`.
    [[nodiscard]] QString reason(const QString& otherwise = QStringLiteral("not fetched")) const;
    // "signature check failed for <path>: <refusal>" when a signature was refused.
    [[nodiscard]] std::optional<QString> refusalLine() const;
};

struct FetchedText {
    std::optional<QString> text;
    FetchFailure failure;  // when there is no text
    // The signature believed for it, also when its content then failed; none unsigned.
    std::optional<MinisignSignature> signature;
};

struct FetchedFile {
    bool staged = false;
    FetchFailure failure;  // when not staged
};

class ReleaseFetcher {
public:
    // Both must outlive the fetcher.
    ReleaseFetcher(const ReleaseTransport& transport, const ReleaseAddresses& addresses,
                   ReleaseTrust trust);

    // Every file but config/version is believed only when its signature names this release
    // (its version text); before a release is chosen, none is.
    void bindToRelease(const Release& release) { boundRelease = release.text; }

    // The file as text, or none: no response, a body over `maxBytes`, or a signature that
    // does not hold.
    [[nodiscard]] FetchedText fetchText(const QString& repositoryPath,
                                        std::uint64_t maxBytes) const;

    // Streams the file into `staged` and keeps it there, synced, only when the file is
    // complete and its signature holds; otherwise nothing stays. Log lines name the staged
    // file by its relative path.
    // `onResponseBegun` runs once a successful response has begun, before the file is opened.
    // A body longer than `maxBytes` fails as "too large".
    [[nodiscard]] FetchedFile fetchToStaged(const QString& repositoryPath,
                                            const InstallationPath& staged,
                                            const std::function<void()>& onResponseBegun,
                                            std::uint64_t maxBytes = UINT64_MAX) const;

    // As fetchToStaged, with the content written by `produce` (e.g. decoded from a cheaper
    // form) instead of fetched, and checked against the signature of `repositoryPath` just as
    // that file's download is. `produce` returns false when it could not write it all.
    [[nodiscard]] FetchedFile produceToStaged(const QString& repositoryPath,
                                              const InstallationPath& staged,
                                              const std::function<bool(BodySink&)>& produce) const;

private:
    // `fill` writes the body from `url` into the sink it is given: no value when it did,
    // otherwise the request that failed (Kind::None when it sent none).
    using Fill = std::function<std::optional<RequestFailure>(const QString& url, BodySink&)>;

    // Where a file is fetched from and, when the build demands one, its signature: believed
    // and naming the file's path and the bound release.
    struct CheckedRequest {
        QString url;
        std::optional<MinisignSignature> signature;
    };

    [[nodiscard]] std::variant<CheckedRequest, FetchFailure> checkedRequest(
        const QString& repositoryPath) const;
    [[nodiscard]] FetchedFile stageChecked(const QString& repositoryPath,
                                           const InstallationPath& staged,
                                           const std::function<void()>& onResponseBegun,
                                           const Fill& fill) const;

    const ReleaseTransport& client;
    const ReleaseAddresses& addresses;
    ReleaseTrust trust;
    std::optional<QString> boundRelease;
};

}  // namespace quendix
