#pragma once
// A run's failure kind as GoogleTest prints it, by name, and a step's failure: its kind and
// its cause line.

#include <QuendixUpdater/run/run_result.h>

#include <QMetaEnum>

#include <ostream>

namespace quendix {

inline void PrintTo(RunFailure kind, std::ostream* out)
{
    *out << QMetaEnum::fromType<RunFailure>().valueToKey(static_cast<int>(kind));
}

inline void PrintTo(const StepFailure& failure, std::ostream* out)
{
    PrintTo(failure.kind, out);
    *out << " \"" << failure.cause.toStdString() << '"';
}

}  // namespace quendix
