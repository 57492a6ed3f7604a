// Baseline side of updater_window_bench: the least a Qt Widgets program does to show a
// window, one empty QWidget of the update window's size, ended by the same probe.

#include "bench_platform.h"
#include "first_paint_probe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    quendix::bench::keepParentChannel();
    QApplication application(argc, argv);
    QWidget window;
    window.resize(500, 200);  // the update window's fixed size
    new quendix::bench::FirstPaintProbe(window);
    window.show();
    return QApplication::exec();
}
