#pragma once
// Whether a folder is a Quendix installation that an update may change.

#include <QString>

#include <filesystem>

namespace quendix {

// An installation has its version file or the planning program, each a regular file (a link,
// a FIFO or a device in its place is none), or the journal of an update cut short; an update
// into any other folder would fill it with Quendix.exe, dbs/ and version.
bool isInstallation(const std::filesystem::path& root);

// The error-log line of a start anywhere else (the start-up's root is the working directory).
QString notAnInstallationLine();

}  // namespace quendix
