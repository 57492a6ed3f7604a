#pragma once
// What code under test prints to standard output, which the programs send to the error log.

#include <functional>
#include <string>

namespace quendix::testing {

// Everything written to the process's standard output (C and C++ streams alike) while
// `action` runs; the output is restored afterwards, also when `action` throws.
std::string standardOutputOf(const std::function<void()>& action);

}  // namespace quendix::testing
