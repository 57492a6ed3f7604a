/*
 * Shared helpers that time an action on a steady clock, take medians, stop on failure and read the
 * repetition count.
 */
#pragma once
// Timing and reporting helpers of the updater benchmarks.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace quendix::bench {

using Clock = std::chrono::steady_clock;

template <class Action>
double secondsFor(Action&& action)
{
    const auto start = Clock::now();
    action();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Needs at least one value; for an even number it averages the middle two, so 1, 2, 3 and 10 give
// 2.5.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

[[noreturn]] inline void fail(const QString& what)
{
    std::fprintf(stderr, "benchmark failed: %s\n", qPrintable(what));
    std::exit(1);
}

inline int repetitionsArgument(int argc, char** argv, int fallback)
{
    const int value = argc > 1 ? std::atoi(argv[1]) : fallback;
    // Zero, negative numbers and text without a number all give the fallback.
    return value > 0 ? value : fallback;
}

}  // namespace quendix::bench
