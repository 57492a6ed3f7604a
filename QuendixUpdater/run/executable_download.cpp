#include <QuendixUpdater/run/executable_download.h>

#include <QuendixUpdater/install/zstd_form_decoder.h>
#include <QuendixUpdater/release/release_fetcher.h>
#include <QuendixUpdater/run/update_staging.h>

#include <quendix/update/file_moves.h>
#include <quendix/update/staged_paths.h>
#include <quendix/update/update_log.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace quendix {

namespace {

// A cheaper form waits here, beside the executable, until it is decoded; as a staged name,
// an interrupted run's copy goes with the next recovery.
const QString formFileName = QString::fromLatin1(executableFileName) + QStringLiteral(".form");

std::optional<QByteArray> fileSha256(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return std::nullopt;
    return hash.result();
}

// Hashes the decoded file on its way into the staged one.
class DigestSink final : public BodySink {
public:
    explicit DigestSink(BodySink& target) : target(target) {}

    bool begin() override
    {
        hash.reset();
        return target.begin();
    }
    bool write(QByteArrayView piece) override
    {
        hash.addData(piece);
        return target.write(piece);
    }
    [[nodiscard]] QByteArray digest() const { return hash.result(); }

private:
    BodySink& target;
    QCryptographicHash hash{QCryptographicHash::Sha256};
};

// Why a cheaper form's fetch failed: the refused signature, else the transfer's failure.
QString formFetchFailure(const FetchFailure& failure,
                         const QString& otherwise = QStringLiteral("not fetched"))
{
    if (!failure.refusal.isEmpty())
        return QStringLiteral("signature check failed: ") + failure.refusal;
    const std::optional<RequestFailure> transfer = failure.transfer();
    return transfer ? QStringLiteral("download failed: ") + transfer->text() : otherwise;
}

void logFormNotUsed(const QString& repositoryPath, const QString& reason)
{
    writeUpdateLogLine(QStringLiteral("patch not used for ") + repositoryPath +
                       QStringLiteral(": ") + reason);
}

}  // namespace

ExecutableDownload::ExecutableDownload(const ReleaseFetcher& fetcher, UpdateStaging& staging,
                                       std::uint64_t maxFileBytes,
                                       const std::atomic<bool>& stopRequested)
    : fetcher(fetcher),
      quietFetcher(fetcher.returningRefusals()),
      staging(staging),
      maxFileBytes(maxFileBytes),
      stopRequested(stopRequested)
{
}

FetchedFile ExecutableDownload::stage(const Release& release,
                                      const std::function<void()>& onResponseBegun)
{
    takenForm.reset();
    bool announced = false;
    const auto announceOnce = [&] {
        if (!std::exchange(announced, true))
            onResponseBegun();
    };
    if (const std::optional<ExecutableForms> description = readDescription(release)) {
        // Hashing the installed executable is worth it only when a patch could start from it.
        const bool offersPatches = std::any_of(
            description->forms.begin(), description->forms.end(),
            [](const ExecutableForm& form) { return form.kind == ExecutableForm::Kind::Patch; });
        const std::optional<QByteArray> installed =
            offersPatches ? fileSha256(executableFileName) : std::nullopt;
        for (const ExecutableForm& form : formsToTry(*description, installed)) {
            const std::optional<QString> failure =
                stageForm(form, *description, release, announceOnce);
            if (!failure) {
                takenForm = ExecutableTransfer{form.repositoryPath, form.size};
                return {true, {}};
            }
            if (stopRequested)
                return {};
            logFormNotUsed(form.repositoryPath, *failure);
        }
    }
    if (stopRequested)
        return {};
    const QString& plain = release.executablePath;
    FetchedFile fetched = staging.stageDownload(fetcher, plain, executableFileName, announceOnce);
    if (!fetched.staged)
        return fetched;
    const QFileInfo staged(stagedPathFor(executableFileName));
    takenForm = ExecutableTransfer{plain, static_cast<std::uint64_t>(staged.size())};
    return fetched;
}

// A release without a description is one without cheaper forms, as every release before
// them: nothing is logged.
std::optional<ExecutableForms> ExecutableDownload::readDescription(const Release& release) const
{
    const QString& path = release.executableFormsPath;
    const FetchedText fetched = quietFetcher.fetchText(path, executableFormsMaxBytes);
    if (!fetched.text) {
        if (!fetched.failure.fileMissing() && !stopRequested)
            logFormNotUsed(path, formFetchFailure(fetched.failure));
        return std::nullopt;
    }
    std::optional<ExecutableForms> description = readExecutableForms(*fetched.text, release.text);
    if (!description)
        logFormNotUsed(path, QStringLiteral("unreadable description"));
    else if (description->targetSize > maxFileBytes)
        logFormNotUsed(path, QStringLiteral("the executable is larger than the file cap"));
    else
        return description;
    return std::nullopt;
}

std::optional<QString> ExecutableDownload::stageForm(const ExecutableForm& form,
                                                     const ExecutableForms& description,
                                                     const Release& release,
                                                     const std::function<void()>& onResponseBegun)
{
    const QString formPath = stagedPathFor(formFileName);
    struct FormFileRemoval {
        const QString& path;
        ~FormFileRemoval() { removeFile(pathFromText(path)); }
    } removal{formPath};
    if (!staging.recordScratch(formFileName))
        return QStringLiteral("cannot record its staged file");
    const FetchedFile fetched =
        quietFetcher.fetchToStaged(form.repositoryPath, formPath, onResponseBegun, form.size);
    if (!fetched.staged)
        return formFetchFailure(fetched.failure);
    // The listed digest holds before the decoder reads a byte: in an unsigned build it is
    // the only check of the frame.
    if (fileSha256(formPath) != form.sha256)
        return QStringLiteral("content does not match its listed digest");
    return decodeIntoStaged(form, description, release);
}

std::optional<QString> ExecutableDownload::decodeIntoStaged(const ExecutableForm& form,
                                                            const ExecutableForms& description,
                                                            const Release& release)
{
    const QString formPath = stagedPathFor(formFileName);
    QFile base(executableFileName);
    QByteArrayView prefix;
    if (form.kind == ExecutableForm::Kind::Patch) {
        const uchar* mapped =
            base.open(QIODevice::ReadOnly) && base.size() > 0 ? base.map(0, base.size()) : nullptr;
        if (!mapped)
            return QStringLiteral("cannot read the installed executable: ") + base.errorString();
        prefix = QByteArrayView(reinterpret_cast<const char*>(mapped), base.size());
    }
    std::optional<QString> failure;
    FetchFailure checkFailure;
    const bool staged = staging.stageProduced(executableFileName, [&](const QString& staged) {
        FetchedFile produced =
            quietFetcher.produceToStaged(release.executablePath, staged, [&](BodySink& sink) {
                DigestSink digest(sink);
                failure = decodeZstdForm(formPath, prefix, description.targetSize, digest);
                if (!failure && digest.digest() != description.targetSha256)
                    failure = QStringLiteral("the decoded file does not match its listed digest");
                return !failure;
            });
        checkFailure = std::move(produced.failure);
        return produced.staged;
    });
    if (staged)
        return std::nullopt;
    return failure ? *failure
                   : formFetchFailure(checkFailure,
                                      QStringLiteral("the decoded file could not be staged"));
}

}  // namespace quendix
