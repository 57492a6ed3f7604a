// Start of the update application, from spawning the process to the first paint of its
// window (built as the program builds it, its version check going over HTTPS to the local
// release server), against a Qt Widgets program that shows one empty QWidget, measured the
// same way, alternating, in one run. Both children end themselves once their window has been
// painted (FirstPaintProbe). Unless QT_QPA_PLATFORM is set, both run on Qt's offscreen
// platform, so the benchmark needs no display.
// Usage: updater_window_bench [repetitions=20]; the last line is a tab-separated summary for
// bench/run-bench.sh.

#include "bench_support.h"
#include "first_paint_probe.h"

#include <release_server.h>
#include <scratch_directory.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

using namespace quendix::bench;
using quendix::testing::ReleaseServer;

namespace {

constexpr int childTimeoutMs = 60'000;  // generous: a loaded two-core machine
const QString platformVariable = QStringLiteral("QT_QPA_PLATFORM");

struct Child {
    QString program;
    QStringList arguments;
    QString workingDirectory;
};

// From just before the spawn until the child reports its window painted (or, where it could
// keep no channel for that, until it has ended right after the paint). No value when the
// child failed: the caller returns instead of exiting, so the release server is stopped.
std::optional<double> secondsToWindowShown(const Child& child, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(child.workingDirectory);
    QByteArray output;
    const double seconds = secondsFor([&] {
        process.start(child.program, child.arguments);
        while (!output.contains(windowShownMarker) && process.waitForReadyRead(childTimeoutMs))
            output += process.readAllStandardOutput();
    });
    // The probe ends the child with success right after the report; anything else is a failure.
    const bool finished = process.state() == QProcess::NotRunning || process.waitForFinished(childTimeoutMs);
    const bool endedWell = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!endedWell) {
        std::fprintf(stderr, "benchmark failed: %s did not show its window: exit code %d, %s\n",
                     qPrintable(child.program), process.exitCode(), process.readAllStandardError().constData());
        return std::nullopt;
    }
    return seconds;
}

double milliseconds(double seconds) {
    return seconds * 1000;
}

}  // namespace

int main(int argc, char** argv) {
    const int repetitions = repetitionsArgument(argc, argv, 20);
    ReleaseServer server;
    if (server.baseUrl().isEmpty())
        fail(server.startError());
    server.publishVersion("version=1.5");

    // An installation of 1.4, so the window opens in its update-available state.
    QTemporaryDir installation;
    QTemporaryDir emptyDirectory;
    if (!installation.isValid() || !emptyDirectory.isValid()) {
        std::fprintf(stderr, "benchmark failed: no working directory\n");
        return 1;
    }
    quendix::testing::writeFile(installation.filePath(QStringLiteral("version")), "version=1.4");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(platformVariable))
        environment.insert(platformVariable, QStringLiteral("offscreen"));
    const QString platform = environment.value(platformVariable);

    const Child updater{QStringLiteral(UPDATER_WINDOW_START_PATH), {server.baseUrl(), server.caFile()},
                        installation.path()};
    const Child empty{QStringLiteral(EMPTY_WINDOW_START_PATH), {}, emptyDirectory.path()};

    // Not counted: the first start of each reads libraries and fonts from disk.
    if (!secondsToWindowShown(updater, environment) || !secondsToWindowShown(empty, environment))
        return 1;

    std::vector<double> ours, theirs;
    const auto measure = [&](const Child& child, std::vector<double>& times) {
        const auto seconds = secondsToWindowShown(child, environment);
        if (seconds)
            times.push_back(*seconds);
        return seconds.has_value();
    };
    for (int i = 0; i < repetitions; ++i) {
        const bool measured = i % 2 == 0 ? measure(updater, ours) && measure(empty, theirs)
                                         : measure(empty, theirs) && measure(updater, ours);
        if (!measured)
            return 1;
    }

    // Every counted start went through the whole start-up, which logs "Hallo" first.
    const QByteArray log = quendix::testing::fileContent(installation.filePath(QStringLiteral("logs/error.log")));
    if (log.count("Hallo") != repetitions + 1 || log.contains("error")) {
        std::fprintf(stderr, "benchmark failed: unexpected error log of the update window:\n%s\n", log.constData());
        return 1;
    }

    const auto [oursMin, oursMax] = std::minmax_element(ours.begin(), ours.end());
    const auto [theirsMin, theirsMax] = std::minmax_element(theirs.begin(), theirs.end());
    const double ratio = median(ours) / median(theirs);
    std::printf("process spawn to first paint of the window, median of %d, Qt platform \"%s\"%s\n", repetitions,
                qPrintable(platform), platform == QStringLiteral("offscreen") ? " (headless)" : "");
    std::printf("  update window (version check over local HTTPS): %8.1f ms  (%.1f to %.1f)\n",
                milliseconds(median(ours)), milliseconds(*oursMin), milliseconds(*oursMax));
    std::printf("  empty QWidget:                                  %8.1f ms  (%.1f to %.1f)\n",
                milliseconds(median(theirs)), milliseconds(*theirsMin), milliseconds(*theirsMax));
    std::printf("  time ratio:                                     %8.2f\n", ratio);
    std::printf("summary\twindow start to first paint\t%.1f ms\t%.1f ms\t%.2f\tvs. empty QWidget; %s platform, median of %d\n",
                milliseconds(median(ours)), milliseconds(median(theirs)), ratio, qPrintable(platform), repetitions);
    return 0;
}
