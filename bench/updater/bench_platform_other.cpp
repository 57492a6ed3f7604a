#include "bench_platform.h"

namespace quendix::bench {

std::optional<long> peakResidentKiB() {
    return std::nullopt;
}

void flushFileSystems() {}

}  // namespace quendix::bench
