#pragma once
// One update run on the calling thread with everything it reported: its progress, its
// result and what it printed to standard output, i.e. to the error log.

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

struct RunResult {
    Reports reports;
    std::vector<int> finished;  // one error count per update_finished
    std::string log;
};

// Called with every progress report as it is emitted, e.g. to act at one step of the run.
using ProgressHook = std::function<void(const QString& status)>;

RunResult runUpdate(Updater& updater, const ProgressHook& onProgress = {});

}  // namespace quendix::testing
