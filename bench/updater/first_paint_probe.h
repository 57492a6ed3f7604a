#pragma once
// The end of a window-start measurement in the measured process: once the window has been
// painted for the first time, the probe tells the benchmark and ends the process.

#include <QObject>

#include <functional>

class QEvent;
class QWidget;

namespace quendix::bench {

// What the benchmark waits for on the child's standard output.
inline constexpr char windowShownMarker[] = "window shown\n";

class FirstPaintProbe : public QObject {
public:
    // Watches `window` and is owned by it. Once the first paint is reported, `afterReport`
    // runs in place of ending the process at once; it must end the process itself.
    explicit FirstPaintProbe(QWidget& window, std::function<void()> afterReport = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool painted = false;
    std::function<void()> afterReport;
};

}  // namespace quendix::bench
