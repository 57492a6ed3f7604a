#pragma once
// Stages the release's executable from the cheapest form that fits the installation: a
// patch from the installed executable, else the compressed file, else the plain file. A
// cheaper form is used only when its signature (signed build) and its listed digest hold
// before it is decoded, and when the decoded file then passes exactly the check of the plain
// file's download. Any failure of a cheaper form leaves one error-log line,
// "patch not used for <path>: <reason>", and the next form follows in the same run: such a
// line is a fallback, never a run's failure. The installed executable that a patch starts
// from is the one below the staging's root.

#include <QuendixUpdater/release/executable_forms.h>
#include <QuendixUpdater/release/release_fetcher.h>
#include <QuendixUpdater/release/release_repository.h>
#include <QuendixUpdater/run/run_result.h>

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace quendix {

class UpdateStaging;

class ExecutableDownload {
public:
    // All must outlive the object.
    ExecutableDownload(const ReleaseFetcher& fetcher, UpdateStaging& staging,
                       std::uint64_t maxFileBytes, const std::atomic<bool>& stopRequested);

    // Stages "Quendix.exe" of `release`. `onResponseBegun` runs once, when the first response
    // of any form has begun. The failure, when not even the plain file could be staged: its
    // lines are logged as for any download (UpdateStaging::stageDownload); a folder in the
    // executable's place is CannotWrite, a stop Stopped.
    StepResult stage(const Release& release, const std::function<void()>& onResponseBegun);

    [[nodiscard]] const std::optional<ExecutableTransfer>& taken() const { return takenForm; }

private:
    // The release's cheaper forms, or why they are not used (empty: nothing worth a line).
    [[nodiscard]] std::variant<ExecutableForms, QString> readDescription(
        const Release& release) const;
    // The installed executable's digest, when a patch may start from it.
    [[nodiscard]] std::optional<QByteArray> installedSha256(const Release& release) const;
    [[nodiscard]] InstallationPath below(const QString& relative) const;
    // No value when the form staged the executable; otherwise why not.
    [[nodiscard]] std::optional<QString> stageForm(const ExecutableForm& form,
                                                   const ExecutableForms& description,
                                                   const Release& release,
                                                   const std::function<void()>& onResponseBegun);
    [[nodiscard]] std::optional<QString> decodeIntoStaged(const ExecutableForm& form,
                                                          const ExecutableForms& description,
                                                          const Release& release);

    const ReleaseFetcher& fetcher;
    UpdateStaging& staging;
    std::uint64_t maxFileBytes;
    const std::atomic<bool>& stopRequested;
    std::optional<ExecutableTransfer> takenForm;
};

}  // namespace quendix
