#include "bench_platform.h"

#include <sys/resource.h>
#include <unistd.h>

namespace quendix::bench {

std::optional<long> peakResidentKiB() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return std::nullopt;
#ifdef __APPLE__
    return usage.ru_maxrss / 1024;  // bytes there
#else
    return usage.ru_maxrss;
#endif
}

void flushFileSystems() {
    sync();
}

}  // namespace quendix::bench
