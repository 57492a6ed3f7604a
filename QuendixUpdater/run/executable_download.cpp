/*
 * Stages the release's executable by trying its cheaper forms in turn and the plain file last. For
 * each form, stage() has the file downloaded to a scratch file, checked against its listed digest,
 * and decoded into the staged executable, whose content is checked again. Inside these steps a
 * failure is a text that goes to the log and leads on to the next form; only a folder in the way,
 * a stop or a failed plain download ends stage() with a StepFailure. takenForm is cleared on entry
 * and set only on success, so it describes the latest call.
 */
#include <QuendixUpdater/run/executable_download.h>

#include <QuendixUpdater/install/zstd_form_decoder.h>
#include <QuendixUpdater/release/release_fetcher.h>
#include <QuendixUpdater/run/update_staging.h>

#include <quendix/update/file_moves.h>
#include <quendix/update/regular_file.h>
#include <quendix/update/staged_paths.h>
#include <quendix/update/update_log.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <string_view>
#include <utility>
#include <variant>

namespace quendix {

namespace {

// A cheaper form waits here, beside the executable, until it is decoded; as a staged name,
// an interrupted run's copy goes with the next recovery.
const QString formFileName = QString::fromLatin1(executableFormFileName);

// The digest of a regular file of at most `maxBytes`: never of a FIFO, which would block,
// nor of a device, which would never end.
struct FileDigest {
    RegularFileReading reading;
    QByteArray sha256;  // when read
};

// The digest stays empty unless the read ended in State::Read, so a file that was hashed only in
// part cannot pass for a match: an empty array differs from any 32-byte digest.
FileDigest fileSha256(const std::filesystem::path& path, std::uint64_t maxBytes)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const RegularFileReading reading =
        readRegularFileInPieces(path, maxBytes, [&hash](std::string_view piece) {
            hash.addData(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
        });
    return {reading,
            reading.state == RegularFileContent::State::Read ? hash.result() : QByteArray()};
}

// Hashes the decoded file on its way into the staged one.
class DigestSink final : public BodySink {
public:
    explicit DigestSink(BodySink& target) : target(target) {}

    bool begin() override
    {
        // A body that is begun again gets a fresh digest, so the bytes of an abandoned attempt do
        // not count.
        hash.reset();
        return target.begin();
    }
    bool write(QByteArrayView piece) override
    {
        hash.addData(piece);
        return target.write(piece);
    }
    std::optional<std::span<char>> roomFor(std::uint64_t size) override
    {
        return target.roomFor(size);
    }
    [[nodiscard]] QByteArray digest() const { return hash.result(); }

private:
    BodySink& target;
    QCryptographicHash hash{QCryptographicHash::Sha256};
};

// %1 is the repository path, %2 the reason. Fill both in one arg() call: a path may hold escapes
// such as "%20", which a second, chained arg() could take for a place marker.
const QString notUsedLine = QStringLiteral("patch not used for %1: %2");

}  // namespace

ExecutableDownload::ExecutableDownload(const ReleaseFetcher& fetcher, UpdateStaging& staging,
                                       std::uint64_t maxFileBytes,
                                       const std::atomic<bool>& stopRequested)
    : fetcher(fetcher), staging(staging), maxFileBytes(maxFileBytes), stopRequested(stopRequested)
{
}

InstallationPath ExecutableDownload::below(const QString& relative) const
{
    return installationPath(staging.root(), relative);
}

StepResult ExecutableDownload::stage(const Release& release,
                                     const std::function<void()>& onResponseBegun)
{
    takenForm.reset();
    const StepFailure stopped{RunFailure::Stopped, {}};
    // No form could take a folder's place: none is fetched.
    const QString executable = QString::fromLatin1(executableFileName);
    if (isFolder(below(executable).path))
        return StepFailure{RunFailure::CannotWrite,
                           writePathErrorLine(executable, QStringLiteral("is a folder"))};
    // Shared by all forms and the plain file: when a patch's response has begun and the patch then
    // fails, the response of the next form does not announce a second time.
    bool announced = false;
    const auto announceOnce = [&] {
        if (!std::exchange(announced, true))
            onResponseBegun();
    };
    const std::variant<ExecutableForms, QString> description = readDescription(release);
    if (const QString* notRead = std::get_if<QString>(&description); notRead && !notRead->isEmpty())
        writeUpdateLogLine(notUsedLine.arg(release.executableFormsPath, *notRead));
    if (const ExecutableForms* forms = std::get_if<ExecutableForms>(&description)) {
        // Hashing the installed executable is worth it only when a patch could start from it.
        const bool offersPatches = std::any_of(
            forms->forms.begin(), forms->forms.end(),
            [](const ExecutableForm& form) { return form.kind == ExecutableForm::Kind::Patch; });
        const std::optional<QByteArray> installed =
            offersPatches ? installedSha256(release) : std::nullopt;
        for (const ExecutableForm& form : formsToTry(*forms, installed)) {
            const std::optional<QString> failure = stageForm(form, *forms, release, announceOnce);
            if (!failure) {
                // The listed size can stand for the bytes transferred, because the file has
                // matched its listed digest by now.
                takenForm = ExecutableTransfer{form.repositoryPath, form.size};
                return std::nullopt;
            }
            // Looked at only after a failure: a form that was staged just as the stop came is
            // still taken, and a fetch that the stop cut short leaves no "patch not used" line.
            if (stopRequested)
                return stopped;
            writeUpdateLogLine(notUsedLine.arg(form.repositoryPath, *failure));
        }
    }
    // Needed besides the check in the loop: a stop during the description's fetch yields no forms
    // at all and arrives here, before the plain download would start.
    if (stopRequested)
        return stopped;
    const QString& plain = release.executablePath;
    if (StepResult failure = staging.stageDownload(fetcher, plain, executable, announceOnce)) {
        // Whatever kind the failure had, a stop requested by now makes it Stopped; the rest of the
        // failure is kept.
        if (stopRequested)
            failure->kind = RunFailure::Stopped;
        return failure;
    }
    // The description that lists the executable's size may be absent on this path, so the size is
    // taken from the staged file itself.
    const QFileInfo staged(below(stagedPathFor(executable)).text);
    takenForm = ExecutableTransfer{plain, static_cast<std::uint64_t>(staged.size())};
    return std::nullopt;
}

// A release without a description is one without cheaper forms, as every release before
// them: that, and a stop, leave an empty reason, which is not logged.
std::variant<ExecutableForms, QString> ExecutableDownload::readDescription(
    const Release& release) const
{
    const FetchedText fetched =
        fetcher.fetchText(release.executableFormsPath, executableFormsMaxBytes);
    if (!fetched.text)
        return fetched.failure.fileMissing() || stopRequested ? QString()
                                                              : fetched.failure.reason();
    std::optional<ExecutableForms> description = readExecutableForms(*fetched.text, release.text);
    if (!description)
        return QStringLiteral("unreadable description");
    // Checked once, before any form is fetched, because every form decodes to this same size.
    if (description->targetSize > maxFileBytes)
        return QStringLiteral("the executable is larger than the file cap");
    return std::move(*description);
}

// A patch starts from the installed executable only when it is a regular file within the
// file cap; otherwise (a missing one aside) the line says why no patch is tried.
std::optional<QByteArray> ExecutableDownload::installedSha256(const Release& release) const
{
    using State = RegularFileContent::State;
    const QString executable = QString::fromLatin1(executableFileName);
    const FileDigest digest = fileSha256(below(executable).path, maxFileBytes);
    QString problem;
    switch (digest.reading.state) {
    case State::Read: return digest.sha256;
    case State::Missing: return std::nullopt;
    case State::NotRegular: problem = executable + QStringLiteral(" is no regular file"); break;
    case State::TooLarge:
        problem = executable + QStringLiteral(" is larger than the file cap");
        break;
    case State::Failed:
        problem =
            executable + QStringLiteral(" cannot be read: ") + errorText(digest.reading.error);
        break;
    }
    writeUpdateLogLine(notUsedLine.arg(release.executableFormsPath, problem));
    return std::nullopt;
}

std::optional<QString> ExecutableDownload::stageForm(const ExecutableForm& form,
                                                     const ExecutableForms& description,
                                                     const Release& release,
                                                     const std::function<void()>& onResponseBegun)
{
    const InstallationPath formPath = below(stagedPathFor(formFileName));
    // Removes the scratch file on every way out, after success as after failure, so that the next
    // form starts without it. It holds a reference into formPath, which must therefore be declared
    // before it.
    struct FormFileRemoval {
        const std::filesystem::path& path;
        ~FormFileRemoval() { removeFile(path); }
    } removal{formPath.path};
    // Recorded before the fetch can create the file: an interruption between the two leaves a
    // record without a file, not a file without a record.
    if (staging.recordScratch(formFileName))
        return QStringLiteral("cannot record its staged file");
    // The listed size is the cap. A longer body fails here as "too large"; a shorter one is staged
    // and then fails the digest check.
    const FetchedFile fetched =
        fetcher.fetchToStaged(form.repositoryPath, formPath, onResponseBegun, form.size);
    if (!fetched.staged)
        return fetched.failure.reason();
    // The listed digest holds before the decoder reads a byte: in an unsigned build it is
    // the only check of the frame.
    if (fileSha256(formPath.path, form.size).sha256 != form.sha256)
        return QStringLiteral("content does not match its listed digest");
    return decodeIntoStaged(form, description, release);
}

std::optional<QString> ExecutableDownload::decodeIntoStaged(const ExecutableForm& form,
                                                            const ExecutableForms& description,
                                                            const Release& release)
{
    const InstallationPath formPath = below(stagedPathFor(formFileName));
    QFile base(below(QString::fromLatin1(executableFileName)).text);
    // Stays empty for a form that is no patch, which is decoded without the installed executable.
    QByteArrayView prefix;
    if (form.kind == ExecutableForm::Kind::Patch) {
        // The size is tested first because an empty file cannot be mapped. The prefix is only a
        // view of the mapping, so base has to stay open until decoding has ended.
        const uchar* mapped =
            base.open(QIODevice::ReadOnly) && base.size() > 0 ? base.map(0, base.size()) : nullptr;
        if (!mapped)
            return QStringLiteral("cannot read the installed executable: ") + base.errorString();
        prefix = QByteArrayView(reinterpret_cast<const char*>(mapped), base.size());
    }
    // Both are set inside the nested lambdas, since stageProduced hands back only a StepResult:
    // failure tells of the decoding or its digest, checkFailure of what the fetcher refused or
    // could not keep.
    std::optional<QString> failure;
    FetchFailure checkFailure;
    const StepResult notStaged = staging.stageProduced(
        QString::fromLatin1(executableFileName), [&](const InstallationPath& staged) -> StepResult {
            FetchedFile produced =
                fetcher.produceToStaged(release.executablePath, staged, [&](BodySink& sink) {
                    DigestSink digest(sink);
                    failure = decodeZstdForm(formPath.text, prefix, description.targetSize, digest);
                    // This also catches an installed executable that changed after installedSha256
                    // hashed it: the patch then yields other bytes than the listed ones.
                    if (!failure && digest.digest() != description.targetSha256)
                        failure =
                            QStringLiteral("the decoded file does not match its listed digest");
                    // False makes produceToStaged fail, so a wrongly decoded file is not kept
                    // under the staged name.
                    return !failure;
                });
            if (produced.staged)
                return std::nullopt;
            checkFailure = std::move(produced.failure);
            // Only a reason for the fallback's line: the plain file follows.
            return StepFailure{RunFailure::CannotWrite, {}};
        });
    if (!notStaged)
        return std::nullopt;
    // The decoder's reason goes first, because its failure sets checkFailure too, with less to
    // say. The fixed text remains for a case where neither names a cause, such as stageProduced
    // failing without running the lambda.
    return failure ? *failure
                   : checkFailure.reason(QStringLiteral("the decoded file could not be staged"));
}

}  // namespace quendix
