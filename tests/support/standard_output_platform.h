#pragma once
// Descriptor 1 (standard output) pointed at a file and back; the only OS calls of the capture.

#include <cstdio>

namespace quendix::testing {

// Points standard output at `file`; the descriptor it had before, for restoreStandardOutput.
int redirectStandardOutput(std::FILE* file);
void restoreStandardOutput(int saved);

}  // namespace quendix::testing
