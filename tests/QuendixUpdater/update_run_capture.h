#pragma once
// One update run on the calling thread with everything it reported: its progress, its
// result and what it printed to standard output, i.e. to the error log. The lines that frame
// the run (start and end, with their time) are kept apart from the rest.

#include "step_failure_printer.h"

#include <QuendixUpdater/run/updater.h>

#include <QString>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace quendix::testing {

struct Report {
    int num;
    int total;
    std::string status;
    friend bool operator==(const Report&, const Report&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Report& r)
    {
        return out << "(" << r.num << ", " << r.total << ", \"" << r.status << "\")";
    }
};
using Reports = std::vector<Report>;

struct CapturedRun {
    Reports reports;
    std::vector<int> finished;  // one error count per update_finished
    std::string log;            // without the run's start and end lines, which follow
    std::vector<std::string> runLines;
    std::vector<Updater::RunFailure> failures;  // one per update_result
    std::vector<double> installedVersions;      // one per update_result
    std::vector<std::string> causes;            // one per update_result
};

// Called with every progress report as it is emitted, e.g. to act at one step of the run.
using ProgressHook = std::function<void(const QString& status)>;

CapturedRun runUpdate(Updater& updater, const ProgressHook& onProgress = {});

// `log` without the lines that frame a run, for tests of what a run logs between them.
std::string withoutRunLines(const std::string& log);
// The start and end lines of every run in `log`.
std::vector<std::string> runLinesOf(const std::string& log);

}  // namespace quendix::testing
