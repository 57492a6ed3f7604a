/*
 * Runs one update while listening to three signals of the updater, and sorts what it hears and
 * what is printed into a CapturedRun. The listeners fill the reports during the run; the log is
 * split after it, into the framing lines and the rest, by one shared prefix check, so a line lands
 * in exactly one of the two.
 */
#include "update_run_capture.h"

#include "standard_output_capture.h"

#include <QuendixUpdater/log/run_log.h>

#include <sstream>

namespace quendix::testing {

CapturedRun runUpdate(Updater& updater, const ProgressHook& onProgress)
{
    CapturedRun result;
    const auto progress = QObject::connect(
        &updater, &Updater::update_progress, [&](int num, int total, const QString& status) {
            // Stored before the hook runs, so the report that made the hook act is already
            // recorded.
            result.reports.push_back({num, total, status.toStdString()});
            if (onProgress)
                onProgress(status);
        });
    const auto finished = QObject::connect(&updater, &Updater::update_finished,
                                           [&](int errors) { result.finished.push_back(errors); });
    const auto told =
        QObject::connect(&updater, &Updater::update_result, [&](const quendix::RunResult& run) {
            result.installedVersions.push_back(run.installedAfter);
            result.failures.push_back(run.failure);
            result.causes.push_back(run.firstCause.toStdString());
        });
    const std::string log = standardOutputOf([&] { updater.update(); });
    result.log = withoutRunLines(log);
    result.runLines = runLinesOf(log);
    // The updater may outlive this call and run again; a listener left connected would write into
    // a result that is gone.
    QObject::disconnect(progress);
    QObject::disconnect(finished);
    QObject::disconnect(told);
    return result;
}

namespace {

bool isRunLine(const std::string& line)
{
    static const std::string started = QString::fromUtf16(runStartedPrefix).toStdString();
    static const std::string ended = QString::fromUtf16(runEndedPrefix).toStdString();
    return line.starts_with(started) || line.starts_with(ended);
}

}  // namespace

std::string withoutRunLines(const std::string& log)
{
    std::string kept;
    std::istringstream lines(log);
    // The newline is put back, also after a last line that had none.
    for (std::string line; std::getline(lines, line);)
        if (!isRunLine(line))
            kept += line + '\n';
    return kept;
}

std::vector<std::string> runLinesOf(const std::string& log)
{
    std::vector<std::string> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (isRunLine(line))
            found.push_back(line);
    return found;
}

}  // namespace quendix::testing
