#pragma once
// The progress an update run reports: every report carries the value before it grows, so the
// values of one run after its command file was read are 0, 1, 2, … without gaps. The maximum
// outlives a run: the first reports of the next run carry it.

#include <QString>

#include <functional>
#include <utility>

namespace quendix {

class RunProgress {
public:
    using Listener = std::function<void(int value, int maximum, const QString& status)>;

    explicit RunProgress(Listener listener) : listener(std::move(listener)) {}

    // Counts from 0 again, towards `newMaximum`.
    void restart(int newMaximum)
    {
        currentMaximum = newMaximum;
        currentValue = 0;
    }
    void restartValue() { currentValue = 0; }

    void report(const QString& status)
    {
        listener(currentValue, currentMaximum, status);
        ++currentValue;
    }

    [[nodiscard]] int value() const { return currentValue; }
    [[nodiscard]] int maximum() const { return currentMaximum; }

private:
    Listener listener;
    int currentValue = 0;
    int currentMaximum = 10;
};

}  // namespace quendix
