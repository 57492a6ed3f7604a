/*
 * Switches descriptor 1 with dup2; the returned duplicate keeps the former target open until
 * restoreStandardOutput() closes it.
 */
#include "standard_output_platform.h"

#include <unistd.h>

namespace quendix::testing {

int redirectStandardOutput(std::FILE* file)
{
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(file), STDOUT_FILENO);
    return saved;
}

void restoreStandardOutput(int saved)
{
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
}

}  // namespace quendix::testing
