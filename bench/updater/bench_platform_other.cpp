#include "bench_platform.h"

#include <cstdio>

namespace quendix::bench {

std::optional<long> peakResidentKiB()
{
    return std::nullopt;
}

std::optional<CpuSeconds> cpuSeconds()
{
    return std::nullopt;
}

void flushFileSystems()
{
}

bool keepParentChannel()
{
    return false;
}

void reportToParent(const char* line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

}  // namespace quendix::bench
