#pragma once
// The test process's own peak resident memory, so that a test can show that memory stays
// bounded whatever a server sends, without timing anything.

#include <cstdint>
#include <optional>

namespace quendix::testing {

// Starts a new peak from the present resident size; false where the platform cannot.
bool resetPeakResidentBytes();

// The largest resident size since the last reset, or no value where the platform has none.
std::optional<std::uint64_t> peakResidentBytes();

}  // namespace quendix::testing
