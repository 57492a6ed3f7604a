// Baseline side of updater_window_bench: the least a Qt Widgets program does to show a
// window, one empty QWidget of the update window's size, ended by the same probe. With the
// argument "text" the window also holds what the update window's searching state shows, a
// label and a button: the cost of Qt's font set-up, which any window with text pays.

#include "bench_platform.h"
#include "first_paint_probe.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv)
{
    quendix::bench::keepParentChannel();
    const bool withText = argc == 2 && std::strcmp(argv[1], "text") == 0;
    QApplication application(argc, argv);
    QWidget window;
    window.resize(500, 200);  // the update window's fixed size
    if (withText) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Suche nach Updates ...")));
        layout->addWidget(new QPushButton(QStringLiteral(" Beenden ")));
    }
    new quendix::bench::FirstPaintProbe(window);
    window.show();
    return QApplication::exec();
}
