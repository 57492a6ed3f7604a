#include <QuendixUpdater/run/executable_download.h>

#include <QuendixUpdater/install/zstd_form_decoder.h>
#include <QuendixUpdater/log/error_log.h>
#include <QuendixUpdater/release/release_fetcher.h>
#include <QuendixUpdater/run/update_staging.h>

#include <quendix/update/file_moves.h>
#include <quendix/update/staged_paths.h>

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

QString releaseExecutablePath(const QString& versionText)
{
    return QStringLiteral("releases/") + versionText + QStringLiteral("/Quendix.exe");
}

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

// The fetcher keeps a refused signature's reason for the one line of the form instead of
// logging it.
class QuietRefusals {
public:
    explicit QuietRefusals(const ReleaseFetcher& fetcher) : fetcher(fetcher)
    {
        fetcher.keepRefusalsIn(&reason);
    }
    ~QuietRefusals() { fetcher.keepRefusalsIn(nullptr); }
    QuietRefusals(const QuietRefusals&) = delete;
    QuietRefusals& operator=(const QuietRefusals&) = delete;

    // Why the fetch failed: the refused signature, else the transfer's failure.
    [[nodiscard]] QString failure(const QString& otherwise = QStringLiteral("not fetched")) const
    {
        if (!reason.isEmpty())
            return reason;
        const std::optional<TransferFailure>& transfer = fetcher.lastTransferFailure();
        return transfer ? QStringLiteral("download failed: ") + transfer->reason.text() : otherwise;
    }

private:
    const ReleaseFetcher& fetcher;
    QString reason;
};

void logFormNotUsed(const QString& repositoryPath, const QString& reason)
{
    writeErrorLogLine(QStringLiteral("patch not used for ") + repositoryPath +
                      QStringLiteral(": ") + reason);
}

}  // namespace

ExecutableDownload::ExecutableDownload(const ReleaseFetcher& fetcher, UpdateStaging& staging,
                                       std::uint64_t maxFileBytes,
                                       const std::atomic<bool>& stopRequested)
    : fetcher(fetcher), staging(staging), maxFileBytes(maxFileBytes), stopRequested(stopRequested)
{
}

bool ExecutableDownload::stage(const QString& versionText,
                               const std::function<void()>& onResponseBegun)
{
    takenForm.reset();
    bool announced = false;
    const auto announceOnce = [&] {
        if (!std::exchange(announced, true))
            onResponseBegun();
    };
    if (const std::optional<ExecutableForms> description = readDescription(versionText)) {
        // Hashing the installed executable is worth it only when a patch could start from it.
        const bool offersPatches = std::any_of(
            description->forms.begin(), description->forms.end(),
            [](const ExecutableForm& form) { return form.kind == ExecutableForm::Kind::Patch; });
        const std::optional<QByteArray> installed =
            offersPatches ? fileSha256(executableFileName) : std::nullopt;
        for (const ExecutableForm& form : formsToTry(*description, installed)) {
            const std::optional<QString> failure =
                stageForm(form, *description, versionText, announceOnce);
            if (!failure) {
                takenForm = ExecutableTransfer{form.repositoryPath, form.size};
                return true;
            }
            if (stopRequested)
                return false;
            logFormNotUsed(form.repositoryPath, *failure);
        }
    }
    if (stopRequested)
        return false;
    const QString plain = releaseExecutablePath(versionText);
    if (!staging.stageDownload(fetcher, plain, executableFileName, announceOnce))
        return false;
    const QFileInfo staged(stagedPathFor(executableFileName));
    takenForm = ExecutableTransfer{plain, static_cast<std::uint64_t>(staged.size())};
    return true;
}

// A release without a description is one without cheaper forms, as every release before
// them: nothing is logged.
std::optional<ExecutableForms> ExecutableDownload::readDescription(const QString& versionText) const
{
    const QString path = executableFormsPath(versionText);
    std::optional<QString> text;
    QString failure;
    {
        const QuietRefusals refusals(fetcher);
        text = fetcher.fetchText(path, executableFormsMaxBytes);
        if (!text && !fetcher.lastFileMissing())
            failure = refusals.failure();
    }
    if (!text) {
        if (!failure.isEmpty() && !stopRequested)
            logFormNotUsed(path, failure);
        return std::nullopt;
    }
    std::optional<ExecutableForms> description = readExecutableForms(*text, versionText);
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
                                                     const QString& versionText,
                                                     const std::function<void()>& onResponseBegun)
{
    const QString formPath = stagedPathFor(formFileName);
    struct FormFileRemoval {
        const QString& path;
        ~FormFileRemoval() { removeFile(pathFromText(path)); }
    } removal{formPath};
    if (!staging.recordScratch(formFileName))
        return QStringLiteral("cannot record its staged file");
    {
        const QuietRefusals refusals(fetcher);
        if (!fetcher.fetchToStaged(form.repositoryPath, formPath, onResponseBegun, form.size))
            return refusals.failure();
    }
    // The listed digest holds before the decoder reads a byte: in an unsigned build it is
    // the only check of the frame.
    if (fileSha256(formPath) != form.sha256)
        return QStringLiteral("content does not match its listed digest");
    return decodeIntoStaged(form, description, versionText);
}

std::optional<QString> ExecutableDownload::decodeIntoStaged(const ExecutableForm& form,
                                                            const ExecutableForms& description,
                                                            const QString& versionText)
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
    QString refusal;
    {
        const QuietRefusals refusals(fetcher);
        const bool staged = staging.stageProduced(executableFileName, [&](const QString& staged) {
            return fetcher.produceToStaged(
                releaseExecutablePath(versionText), staged, [&](BodySink& sink) {
                    DigestSink digest(sink);
                    failure = decodeZstdForm(formPath, prefix, description.targetSize, digest);
                    if (!failure && digest.digest() != description.targetSha256)
                        failure =
                            QStringLiteral("the decoded file does not match its listed digest");
                    return !failure;
                });
        });
        if (staged)
            return std::nullopt;
        refusal = refusals.failure(QStringLiteral("the decoded file could not be staged"));
    }
    return failure ? *failure : refusal;
}

}  // namespace quendix
