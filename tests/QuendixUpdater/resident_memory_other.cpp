#include "resident_memory.h"

namespace quendix::testing {

// Only Linux offers a peak that a process can reset; elsewhere the memory checks are skipped.
bool resetPeakResidentBytes()
{
    return false;
}

std::optional<std::uint64_t> peakResidentBytes()
{
    return std::nullopt;
}

std::optional<std::uint64_t> residentAnonymousBytes()
{
    return std::nullopt;
}

}  // namespace quendix::testing
