#include <quendix/globals/error_log_redirect.h>

#include <cstdio>

namespace quendix {

namespace {

// std::freopen closes the original stream when it fails, so the file is tried first:
// a log that cannot be opened must leave the console streams working.
bool canAppendTo(const char* path)
{
    std::FILE* probe = std::fopen(path, "a");
    if (probe == nullptr)
        return false;
    std::fclose(probe);
    return true;
}

// Line buffering hands each complete line to the file in one write, so lines from the two
// streams (and from two threads writing whole lines) do not tear.
bool reopenForAppending(std::FILE* stream, const char* path)
{
    if (std::freopen(path, "a", stream) == nullptr)
        return false;
    return std::setvbuf(stream, nullptr, _IOLBF, BUFSIZ) == 0;
}

}  // namespace

bool redirectStandardStreamsToErrorLog()
{
    if (!canAppendTo(ERROR_LOG_PATH))
        return false;
    std::fflush(stdout);
    std::fflush(stderr);
    // std::cout and std::cerr follow: they are synced with stdio by default.
    const bool outputRedirected = reopenForAppending(stdout, ERROR_LOG_PATH);
    const bool errorRedirected = reopenForAppending(stderr, ERROR_LOG_PATH);
    return outputRedirected && errorRedirected;
}

}  // namespace quendix
