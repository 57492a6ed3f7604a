// Start of the update application, from spawning the process to the first paint of its
// window (built as the program builds it, its version check going over HTTPS on the worker
// thread), against a Qt Widgets program that shows one empty QWidget, measured the same way,
// interleaved, in one run; and against the same program showing one label and one button,
// which pays Qt's font set-up as every window with text does. The update window starts twice: with
// the local release server reachable, and with a silent server that accepts connections and never
// answers. The children end themselves once their window has been painted (FirstPaintProbe); the
// reachable one first waits for the check's answer and fails unless it offers the update.
// Unless QT_QPA_PLATFORM is set, all run on Qt's offscreen platform, so the benchmark needs
// no display.
// Each ratio is the median over the rounds of the two starts of one round, which ran close in
// time. Usage: updater_window_bench [repetitions=20]; the last four lines are tab-separated
// summaries for bench/run-bench.sh.

#include "bench_support.h"
#include "first_paint_probe.h"

#include <release_server.h>
#include <scratch_directory.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <array>
#include <iterator>
#include <numeric>
#include <utility>
#include <vector>
#include <optional>

using namespace quendix::bench;
using quendix::testing::ReleaseServer;

namespace {

constexpr int childTimeoutMs = 60'000;  // generous: a loaded two-core machine
// Before each start: the release server finishes closing the previous child's TLS connection,
// a few milliseconds of work on one of two cores that would otherwise fall on the next start.
constexpr int settleMs = 100;
const QString platformVariable = QStringLiteral("QT_QPA_PLATFORM");

struct Child {
    QString program;
    QStringList arguments;
    QString workingDirectory;
};

// From just before the spawn until the child reports its window painted (or, where it could
// keep no channel for that, until it has ended right after the paint). No value when the
// child failed: the caller returns instead of exiting, so the release server is stopped.
std::optional<double> secondsToWindowShown(const Child& child,
                                           const QProcessEnvironment& environment)
{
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
    const bool finished =
        process.state() == QProcess::NotRunning || process.waitForFinished(childTimeoutMs);
    const bool endedWell =
        finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!endedWell) {
        std::fprintf(stderr, "benchmark failed: %s did not show its window: exit code %d, %s\n",
                     qPrintable(child.program), process.exitCode(),
                     process.readAllStandardError().constData());
        return std::nullopt;
    }
    return seconds;
}

double milliseconds(double seconds)
{
    return seconds * 1000;
}

struct Series {
    const char* name;
    Child child;
    std::vector<double> seconds;
};

void printSeries(const Series& series)
{
    const auto [low, high] = std::minmax_element(series.seconds.begin(), series.seconds.end());
    std::printf("  %-40s %8.1f ms  (%.1f to %.1f)\n", series.name,
                milliseconds(median(series.seconds)), milliseconds(*low), milliseconds(*high));
}

// The median over the rounds of one series' time over the other's in the same round: the
// rounds share the machine's load of their moment, which a ratio of medians would not.
double pairedRatio(const Series& measured, const Series& baseline)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < measured.seconds.size(); ++i)
        ratios.push_back(measured.seconds[i] / baseline.seconds[i]);
    return median(ratios);
}

bool logHasOnlyStarts(const QString& directory, int starts)
{
    const QByteArray log =
        quendix::testing::fileContent(directory + QStringLiteral("/logs/error.log"));
    if (log.count("Hallo") == starts && !log.contains("error") && !log.contains("failed"))
        return true;
    std::fprintf(stderr, "benchmark failed: unexpected error log of the update window:\n%s\n",
                 log.constData());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    const int repetitions = repetitionsArgument(argc, argv, 20);
    ReleaseServer server;
    if (server.baseUrl().isEmpty())
        fail(server.startError());
    server.publishVersion("version=1.5");
    const ReleaseServer silent = ReleaseServer::silent();
    if (silent.baseUrl().isEmpty())
        fail(silent.startError());

    // Installations of 1.4, so the reachable window opens in its update-available state.
    QTemporaryDir reachableInstallation;
    QTemporaryDir silentInstallation;
    QTemporaryDir emptyDirectory;
    if (!reachableInstallation.isValid() || !silentInstallation.isValid() ||
        !emptyDirectory.isValid()) {
        std::fprintf(stderr, "benchmark failed: no working directory\n");
        return 1;
    }
    for (const QTemporaryDir* installation : {&reachableInstallation, &silentInstallation})
        quendix::testing::writeFile(installation->filePath(QStringLiteral("version")),
                                    "version=1.4");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(platformVariable))
        environment.insert(platformVariable, QStringLiteral("offscreen"));
    const QString platform = environment.value(platformVariable);

    const QString updaterProgram = QStringLiteral(UPDATER_WINDOW_START_PATH);
    Series reachable{"update window, release server reachable:",
                     {updaterProgram,
                      {server.baseUrl(), server.caFile(), QStringLiteral("reachable")},
                      reachableInstallation.path()},
                     {}};
    Series unreachable{"update window, release server silent:",
                       {updaterProgram,
                        {silent.baseUrl(), silent.caFile(), QStringLiteral("silent")},
                        silentInstallation.path()},
                       {}};
    Series empty{
        "empty QWidget:", {QStringLiteral(EMPTY_WINDOW_START_PATH), {}, emptyDirectory.path()}, {}};
    Series text{
        "QWidget with a label and a button:",
        {QStringLiteral(EMPTY_WINDOW_START_PATH), {QStringLiteral("text")}, emptyDirectory.path()},
        {}};
    Series* const all[] = {&reachable, &unreachable, &empty, &text};
    constexpr int seriesCount = static_cast<int>(std::size(all));

    // Not counted: the first start of each reads libraries and fonts from disk.
    for (const Series* series : all)
        if (!secondsToWindowShown(series->child, environment))
            return 1;

    // Each repetition runs them in the next permutation of their order, so each follows each
    // other about equally often.
    std::array<int, seriesCount> order{};
    std::iota(order.begin(), order.end(), 0);
    for (int i = 0; i < repetitions; ++i) {
        for (const int index : order) {
            Series& series = *all[index];
            QThread::msleep(settleMs);
            const auto seconds = secondsToWindowShown(series.child, environment);
            if (!seconds)
                return 1;
            series.seconds.push_back(*seconds);
        }
        std::next_permutation(order.begin(), order.end());
    }

    // Every counted start went through the whole start-up, which logs "Hallo" first.
    if (!logHasOnlyStarts(reachableInstallation.path(), repetitions + 1) ||
        !logHasOnlyStarts(silentInstallation.path(), repetitions + 1))
        return 1;

    std::printf("process spawn to first paint of the window, median of %d, Qt platform \"%s\"%s\n",
                repetitions, qPrintable(platform),
                platform == QStringLiteral("offscreen") ? " (headless)" : "");
    for (const Series* series : all)
        printSeries(*series);
    for (const Series* series : {&reachable, &unreachable}) {
        std::printf("  time ratio, %-40s %5.2f vs. empty, %5.2f vs. with text (paired)\n",
                    series->name, pairedRatio(*series, empty), pairedRatio(*series, text));
    }
    for (const auto& [series, label] :
         {std::pair{&reachable, "reachable"}, std::pair{&unreachable, "silent"}}) {
        std::printf(
            "summary\twindow start to first paint, server %s\t%.1f ms\t%.1f ms\t%.2f\tvs. empty "
            "QWidget; %s platform, median of %d paired rounds\n",
            label, milliseconds(median(series->seconds)), milliseconds(median(empty.seconds)),
            pairedRatio(*series, empty), qPrintable(platform), repetitions);
    }
    for (const auto& [series, label] :
         {std::pair{&reachable, "reachable"}, std::pair{&unreachable, "silent"}}) {
        std::printf(
            "summary\twindow start, server %s, vs. a window with text\t%.1f ms\t%.1f ms\t%.2f\t"
            "vs. a QWidget with one label and one button; %s platform, median of %d paired "
            "rounds; goal <= 1.15\n",
            label, milliseconds(median(series->seconds)), milliseconds(median(text.seconds)),
            pairedRatio(*series, text), qPrintable(platform), repetitions);
    }
    return 0;
}
