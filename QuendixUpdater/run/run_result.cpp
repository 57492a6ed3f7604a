/*
 * Folds the step that ended a run and the run's rejections into one number, the error count.
 */
#include <QuendixUpdater/run/run_result.h>

namespace quendix {

namespace {

constexpr int commandStepEnded = 1000;
constexpr int executableStepEnded = 2000;

}  // namespace

bool RunResult::countCarriesEndedStep(int count)
{
    return count >= commandStepEnded;
}

int RunResult::errorCount() const
{
    switch (endedStep) {
    case EndedStep::None: break;
    // Three rejections in a run that the command step ended give 1003.
    case EndedStep::Commands: return rejectedStatements + commandStepEnded;
    case EndedStep::Executable: return rejectedStatements + executableStepEnded;
    }
    return rejectedStatements;
}

}  // namespace quendix
