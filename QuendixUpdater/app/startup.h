#pragma once
// The update application from the start of the process to the end of its event loop.

#include <QuendixUpdater/release/build_settings.h>
#include <QuendixUpdater/transport/https_client.h>
#include <QuendixUpdater/trust/release_trust.h>

#include <QString>

#include <functional>

namespace quendix {

class UpdateWidget;

// Exit code when the working directory cannot hold the log; no window was shown.
inline constexpr int startupFailureExitCode = 1;

// A folder without "version" and without "Quendix.exe" is no installation: there the start-up
// creates only the error log, logs why and shows the window's refusal instead of a version
// check, so nothing else is written there. Otherwise it prepares "logs/" and "dbs/" in the
// working directory, sends standard output and standard
// error to "logs/error.log", writes "Hallo", shows the update window and runs the event loop
// until the window is closed; then stops the worker and returns 0. Reads no argument and no
// environment variable. `onWindowShown` runs once the window is shown, before the event loop
// starts; programs leave it empty.
int runUpdater(QString releaseBaseUrl = defaultReleaseBaseUrl(),
               HttpsSettings https = defaultHttpsSettings(),
               ReleaseTrust trust = defaultReleaseTrust(),
               const std::function<void(UpdateWidget&)>& onWindowShown = {});

}  // namespace quendix
