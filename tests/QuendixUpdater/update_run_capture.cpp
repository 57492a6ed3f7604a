#include "update_run_capture.h"

#include "standard_output_capture.h"

namespace quendix::testing {

RunResult runUpdate(Updater& updater, const ProgressHook& onProgress)
{
    RunResult result;
    const auto progress = QObject::connect(
        &updater, &Updater::update_progress, [&](int num, int total, const QString& status) {
            result.reports.push_back({num, total, status.toStdString()});
            if (onProgress)
                onProgress(status);
        });
    const auto finished = QObject::connect(&updater, &Updater::update_finished,
                                           [&](int errors) { result.finished.push_back(errors); });
    result.log = standardOutputOf([&] { updater.update(); });
    QObject::disconnect(progress);
    QObject::disconnect(finished);
    return result;
}

}  // namespace quendix::testing
