#include "first_paint_probe.h"

#include "bench_platform.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <utility>

namespace quendix::bench {

FirstPaintProbe::FirstPaintProbe(QWidget& window, std::function<void()> afterReport)
    : QObject(&window), afterReport(std::move(afterReport))
{
    window.installEventFilter(this);
}

bool FirstPaintProbe::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && !painted) {
        painted = true;
        // Queued behind the paint, so the report follows the flush of the painted window.
        QTimer::singleShot(0, this, [this] {
            reportToParent(windowShownMarker);
            if (afterReport)
                return afterReport();
            // Ends here: the way to the first paint is measured, not the shutdown (which
            // would wait for the updater's worker thread).
            std::_Exit(EXIT_SUCCESS);
        });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quendix::bench
