#pragma once
// What a fetch that brought nothing means for an update run: the kind of its failure and the
// error-log line that names its cause.

#include <QuendixUpdater/release/release_fetcher.h>
#include <QuendixUpdater/run/run_result.h>

namespace quendix {

// Stopped when the fetch was cancelled or `stopRequested`; SignatureRefused with "signature
// check failed for <path>: <refusal>"; CannotWrite with the staged file's own line when the
// body could not be written; else DownloadFailed with "download failed for <path>: <text>",
// the path being the file or its signature file, whichever request failed. No value when
// nothing failed (a version file read that held no version). A Stopped fetch's cause is the
// line it leaves, if any.
[[nodiscard]] StepResult transferFailure(const FetchFailure& failure, bool stopRequested);

// Writes the lines that a failed fetch leaves in the error log (the refusal, then the failed
// request; the staged file wrote its own already) and returns transferFailure().
StepResult logTransferFailure(const FetchFailure& failure, bool stopRequested);

}  // namespace quendix
