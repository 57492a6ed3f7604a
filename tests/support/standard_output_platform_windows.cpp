/*
 * Switches descriptor 1 with the C runtime's _dup2.
 */
#include "standard_output_platform.h"

#include <io.h>

namespace quendix::testing {

namespace {

constexpr int standardOutputDescriptor = 1;

}  // namespace

int redirectStandardOutput(std::FILE* file)
{
    // Must come first: _dup2 closes the former target, which then lives on only through this
    // duplicate.
    const int saved = ::_dup(standardOutputDescriptor);
    ::_dup2(::_fileno(file), standardOutputDescriptor);
    return saved;
}

void restoreStandardOutput(int saved)
{
    ::_dup2(saved, standardOutputDescriptor);
    ::_close(saved);
}

}  // namespace quendix::testing
