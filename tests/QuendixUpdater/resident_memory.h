#pragma once
// The test process's own peak resident memory, so that a test can show that memory stays
// bounded whatever a server sends, without timing anything.

#include <cstdint>
#include <optional>

namespace quendix::testing {

// Starts a new peak from the present resident size; false where the platform cannot.
bool resetPeakResidentBytes();

// The largest resident size since the last reset, or no value where the platform has none.
// It counts the pages of mapped files that the process touched as well as its own memory.
std::optional<std::uint64_t> peakResidentBytes();

// The resident memory of the process's own (anonymous) pages now, without mapped files; no
// value where the platform has none.
std::optional<std::uint64_t> residentAnonymousBytes();

}  // namespace quendix::testing
