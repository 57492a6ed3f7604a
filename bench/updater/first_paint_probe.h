#pragma once
// The end of a window-start measurement in the measured process: once the window has been
// painted for the first time, the probe tells the benchmark and ends the process.

#include <QObject>

class QEvent;
class QWidget;

namespace quendix::bench {

// What the benchmark waits for on the child's standard output.
inline constexpr char windowShownMarker[] = "window shown\n";

class FirstPaintProbe : public QObject {
public:
    // Watches `window` and is owned by it.
    explicit FirstPaintProbe(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool painted = false;
};

}  // namespace quendix::bench
