#pragma once
// Sends the process's standard output and standard error to the error log.

#include <quendix/globals/globals_core_component.h>

namespace quendix {

// Relative to the working directory; the programs create "logs/" first.
inline constexpr const char* ERROR_LOG_PATH = "logs/error.log";

// Opens ERROR_LOG_PATH for appending (never truncating) and makes it the standard output
// and standard error, line-buffered so that each line reaches the file whole.
// False (streams unchanged) when the file cannot be opened.
bool redirectStandardStreamsToErrorLog();

}  // namespace quendix
