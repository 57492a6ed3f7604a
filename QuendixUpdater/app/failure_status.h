#pragma once
// The window's German sentences for a run that did not install its release, and for the
// check's failures: why, what to do, and where the details are.

#include <QuendixUpdater/run/updater.h>

#include <QString>

namespace quendix {

// The status line after a run that failed for `failure`.
QString failureStatus(Updater::RunFailure failure);

// The status line when the version check found no released version.
QString serverUnreachableStatus();
// The status line of a window started while an earlier update waits to be completed.
QString updateUnfinishedStatus();
// The status line of a window started outside an installation.
QString notAnInstallationStatus();

// The result line: "Fehlerhaftes Update: Es gab <count> Fehler", with counts of
// 1000 and more marked as the code they are (a step stopped), not as a number of errors.
QString failedRunResult(int count);

}  // namespace quendix
