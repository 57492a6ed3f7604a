// Measured side of updater_window_bench: the update application's start-up as the program
// runs it (logs, error log, icon, the real window, its version check on the worker thread),
// ended by the probe once the window has been painted. Arguments: release base URL, CA file,
// and "reachable" or "silent". With "reachable" the child then waits for the check's answer
// and ends with exit code 3 unless the window offers the update; with "silent" it ends at
// the first paint, as nothing would answer.

#include "bench_platform.h"
#include "first_paint_probe.h"

#include <QuendixUpdater/app/startup.h>
#include <QuendixUpdater/app/update_widget.h>

#include <QFile>
#include <QString>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

constexpr int usageExitCode = 64;  // EX_USAGE
// Distinct from the start-up's own failure code and from the usage code.
constexpr int noUpdateOfferedExitCode = 3;
// Short against the check's own time over local HTTPS (tens of milliseconds); it is not measured.
constexpr int answerPollMs = 5;

// Polled rather than connected: the answer may have been emitted before any connection made
// here, and it is applied on this thread only once the event loop runs.
void endWithTheAnswer(quendix::UpdateWidget& window)
{
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window] {
        const auto* searching = window.findChild<QWidget*>(QStringLiteral("label1_start"));
        if (searching && searching->isVisibleTo(&window))
            return;
        const auto* updateButton = window.findChild<QWidget*>(QStringLiteral("button1_update"));
        std::_Exit(updateButton && updateButton->isVisibleTo(&window) ? EXIT_SUCCESS
                                                                      : noUpdateOfferedExitCode);
    });
    poll->start(answerPollMs);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 ||
        (std::strcmp(argv[3], "reachable") != 0 && std::strcmp(argv[3], "silent") != 0))
        return usageExitCode;
    const bool reachable = std::strcmp(argv[3], "reachable") == 0;
    quendix::bench::keepParentChannel();
    quendix::HttpsSettings https;
    QFile authority(QString::fromLocal8Bit(argv[2]));
    if (authority.open(QIODevice::ReadOnly))
        https.caCertificates = authority.readAll();
    try {
        return quendix::runUpdater(QString::fromUtf8(argv[1]), https, quendix::ReleaseTrust{},
                                   [reachable](quendix::UpdateWidget& window) {
                                       std::function<void()> afterReport;
                                       if (reachable)
                                           afterReport = [&window] { endWithTheAnswer(window); };
                                       new quendix::bench::FirstPaintProbe(window, afterReport);
                                   });
    } catch (...) {
        return EXIT_FAILURE;
    }
}
