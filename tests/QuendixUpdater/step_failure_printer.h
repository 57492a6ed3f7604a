#pragma once
// A step's failure as GoogleTest prints it: its kind by name and its cause line.

#include <QuendixUpdater/run/run_result.h>

#include <QMetaEnum>

#include <ostream>

namespace quendix {

inline void PrintTo(const StepFailure& failure, std::ostream* out)
{
    *out << QMetaEnum::fromType<RunFailure>().valueToKey(static_cast<int>(failure.kind)) << " \""
         << failure.cause.toStdString() << '"';
}

}  // namespace quendix
