#pragma once
// The platform-specific pieces of the updater benchmarks.

#include <optional>

namespace quendix::bench {

// High-water mark of this process's resident set in KiB, or no value where it is unknown.
std::optional<long> peakResidentKiB();

// Writes all dirty file data to disk, so that one side of a comparison does not pay for
// the write-back of files that the setup just made.
void flushFileSystems();

}  // namespace quendix::bench
