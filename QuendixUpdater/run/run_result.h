#pragma once
// What one update run did, made once at its end: the window, the error log's end line and the
// command line all read it from this value. Each step of a run returns its failure as a
// StepFailure; the run's first one becomes the result's failure and cause.

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace quendix {

Q_NAMESPACE

// Why a run did not install its release; a run's first failure counts. The window turns it
// into a sentence for the user.
enum class RunFailure {
    None,
    QuendixRunning,        // the planning program holds the installation
    FileInUse,             // a file to replace is held open by another program
    AnotherUpdateRunning,  // a second updater holds update.lock
    LastUpdateUnfinished,  // update.journal of an earlier update cannot be completed
    DownloadFailed,        // no or no complete response from the release server
    SignatureRefused,      // a release file is not signed as the build demands
    NotNewer,              // the release on offer is not newer than the installed one
    ReleaseFaulty,         // the command file or a statement was refused
    CannotWrite,           // the installation's files or folders could not be written
    StagedFileChanged,     // another program (a virus scanner) took a staged file away
    CommitUnfinished,      // cut short in its commit; the next start completes it
    Stopped,               // the window was closed during the run
    Unexpected,
};
Q_ENUM_NS(RunFailure)

// A step's failure: its kind, and the error-log line that names its cause (the step has
// written it already, or writes it where it happens).
struct StepFailure {
    RunFailure kind = RunFailure::Unexpected;
    QString cause;

    friend bool operator==(const StepFailure&, const StepFailure&) = default;
};

// No value: the step did its work.
using StepResult = std::optional<StepFailure>;

// The form a staged executable came from and its size, the bytes its transfer took.
struct ExecutableTransfer {
    QString repositoryPath;
    std::uint64_t bytes = 0;
};

struct RunResult {
    // The step that ended the run early, which the error count carries as a code.
    enum class EndedStep { None, Commands, Executable };

    QString installedBefore;  // version text, as the run's start line names it
    double installedAfter = 0.0;
    // The release the run read, or what the window's check offered when it read none.
    QString releaseOffered;
    RunFailure failure = RunFailure::None;
    QString firstCause;          // the error-log line of the first failure; empty when none
    int rejectedStatements = 0;  // rejected statements and refused command-file lines
    EndedStep endedStep = EndedStep::None;
    // The form the executable was staged from and the bytes it took; none when none was.
    std::optional<ExecutableTransfer> executable;

    // The rejections, plus 1000 when the command step ended the run, 2000 when the executable
    // step or the commit did. Refused: anything but 0.
    [[nodiscard]] int errorCount() const;
    // Whether an error count carries an ended step (from 1000 on) rather than only a number of
    // rejections; for a reader that has the count alone.
    [[nodiscard]] static bool countCarriesEndedStep(int count);
    // A refused run leaves the installation as it was, but for a commit cut short, which the
    // next start completes.
    [[nodiscard]] bool completedByNextStart() const
    {
        return failure == RunFailure::CommitUnfinished;
    }
};

}  // namespace quendix
