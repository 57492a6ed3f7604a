// Measured side of updater_window_bench: the update application's start-up as the program
// runs it (logs, error log, icon, the real window with its version check), ended by the
// probe once the window has been painted. Arguments: release base URL, CA file. Ends with
// exit code 3 when the window does not offer the update, i.e. the version check failed.

#include "bench_platform.h"
#include "first_paint_probe.h"

#include <QuendixUpdater/startup.h>
#include <QuendixUpdater/update_widget.h>

#include <QString>

#include <cstdlib>

namespace {

constexpr int usageExitCode = 64;  // EX_USAGE
// Distinct from the start-up's own failure code and from the usage code.
constexpr int noUpdateOfferedExitCode = 3;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return usageExitCode;
    quendix::bench::keepParentChannel();
    quendix::HttpsSettings https;
    https.caFile = argv[2];
    try {
        return quendix::runUpdater(QString::fromUtf8(argv[1]), https, quendix::ReleaseTrust{},
                                   [](quendix::UpdateWidget& window) {
            const auto* updateButton = window.findChild<QWidget*>(QStringLiteral("button1_update"));
            if (updateButton == nullptr || !updateButton->isVisibleTo(&window))
                std::_Exit(noUpdateOfferedExitCode);
            new quendix::bench::FirstPaintProbe(window);
        });
    } catch (...) {
        return EXIT_FAILURE;
    }
}
