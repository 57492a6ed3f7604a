/*
 * Takes memory and CPU figures from getrusage() and sends report lines through a file descriptor.
 * keepParentChannel() has to run before standard output is redirected, since it duplicates
 * whatever that is at the time.
 */
#include "bench_platform.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quendix::bench {

namespace {

// Plain standard output until keepParentChannel() succeeds.
int parentChannel = STDOUT_FILENO;

double secondsOf(const timeval& time)
{
    // Whole seconds plus millionths: 2 s and 500000 µs give 2.5.
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

std::optional<double> cpuSecondsOf(int who)
{
    rusage usage{};
    if (getrusage(who, &usage) != 0)
        return std::nullopt;
    return secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
}

}  // namespace

std::optional<long> peakResidentKiB()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return std::nullopt;
#ifdef __APPLE__
    return usage.ru_maxrss / 1024;  // bytes there
#else
    return usage.ru_maxrss;
#endif
}

std::optional<CpuSeconds> cpuSeconds()
{
    const auto self = cpuSecondsOf(RUSAGE_SELF);
    const auto children = cpuSecondsOf(RUSAGE_CHILDREN);
    // One missing figure voids both, so a zero never stands for an unknown time.
    if (!self || !children)
        return std::nullopt;
    return CpuSeconds{*self, *children};
}

void flushFileSystems()
{
    sync();
}

bool keepParentChannel()
{
    const int duplicate = dup(STDOUT_FILENO);
    if (duplicate < 0)
        return false;
    parentChannel = duplicate;
    return true;
}

void reportToParent(const char* line)
{
    // Unbuffered, so the line has left before the process ends without flushing anything.
    const char* rest = line;
    std::size_t left = std::strlen(line);
    while (left > 0) {
        // write() may take only part of the line, so the loop goes on with the rest; an
        // interrupted call is repeated, other failures drop the remainder.
        const ssize_t written = write(parentChannel, rest, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        rest += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace quendix::bench
