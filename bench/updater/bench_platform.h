#pragma once
// The platform-specific pieces of the updater benchmarks.

#include <optional>

namespace quendix::bench {

// High-water mark of this process's resident set in KiB, or no value where it is unknown.
std::optional<long> peakResidentKiB();

// CPU time (user + system) in seconds used so far by this process, all its threads, and by
// its children that have ended and been waited for; no value where it is unknown.
struct CpuSeconds {
    double self = 0;
    double children = 0;
};
std::optional<CpuSeconds> cpuSeconds();

// Writes all dirty file data to disk, so that one side of a comparison does not pay for
// the write-back of files that the setup just made.
void flushFileSystems();

// Keeps a duplicate of the standard output as it is now, the channel to the benchmark that
// started this process: the update application later sends its standard streams to its
// error log. False where no duplicate can be kept; reportToParent() then writes to the
// standard output of the moment.
bool keepParentChannel();

// Writes `line` whole to the channel kept by keepParentChannel().
void reportToParent(const char* line);

}  // namespace quendix::bench
