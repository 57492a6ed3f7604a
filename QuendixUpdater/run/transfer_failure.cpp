/*
 * Sorts a fetch's outcome into a StepResult by testing in a fixed order: stop, signature refusal,
 * then failed request or staged file. The sorting itself writes nothing; logTransferFailure writes
 * the lines first and then returns the sorting's result. Both take the request line from one
 * helper, so log and cause agree.
 */
#include <QuendixUpdater/run/transfer_failure.h>

#include <quendix/update/update_log.h>

namespace quendix {

namespace {

// The line of a failed request; a body the staged file did not take is the file's failure,
// which the file has logged with its cause.
std::optional<QString> requestLine(const FetchFailure& failure)
{
    const std::optional<RequestFailure> transfer = failure.transfer();
    if (!transfer || transfer->kind == RequestFailure::Kind::NotTaken)
        return std::nullopt;
    return QStringLiteral("download failed for ") + failure.requestPath() + QStringLiteral(": ") +
           transfer->text();
}

}  // namespace

StepResult transferFailure(const FetchFailure& failure, bool stopRequested)
{
    const std::optional<QString> refusal = failure.refusalLine();
    const std::optional<QString> request = requestLine(failure);
    const QString cause = refusal ? *refusal : request.value_or(failure.fileProblem);
    // Tested before the other kinds, so a fetch that failed after a stop was requested counts as
    // Stopped, not as DownloadFailed or SignatureRefused.
    if (stopRequested || failure.request.kind == RequestFailure::Kind::Cancelled)
        return StepFailure{RunFailure::Stopped, cause};
    if (refusal)
        return StepFailure{RunFailure::SignatureRefused, *refusal};
    const std::optional<RequestFailure> transfer = failure.transfer();
    if (!transfer)
        return failure.fileProblem.isEmpty()
                   ? std::nullopt
                   : StepResult(StepFailure{RunFailure::CannotWrite, failure.fileProblem});
    if (transfer->kind == RequestFailure::Kind::NotTaken)
        return StepFailure{RunFailure::CannotWrite, failure.fileProblem};
    // The request line holds a value here: it is empty only without a failed request or for
    // NotTaken, and both cases have returned above.
    return StepFailure{RunFailure::DownloadFailed, *request};
}

StepResult logTransferFailure(const FetchFailure& failure, bool stopRequested)
{
    if (const std::optional<QString> refusal = failure.refusalLine())
        writeUpdateLogLine(*refusal);
    if (const std::optional<QString> request = requestLine(failure))
        writeUpdateLogLine(*request);
    return transferFailure(failure, stopRequested);
}

}  // namespace quendix
