#pragma once
// The two versions an update compares: the installed one from the file "version" of the
// installation, the released one from the repository's "config/version". Reading them logs
// nothing; the lines a reading is worth come back with it, for the caller to write where its
// log wants them.

#include <QuendixUpdater/release/release_fetcher.h>

#include <QString>
#include <QStringList>

#include <filesystem>

namespace quendix {

struct InstalledVersion {
    double version = 0.0;  // 0.0 when none is readable
    QStringList logLines;  // what the reading is worth in the error log
};

struct ReleasedVersion {
    double version = 0.0;  // 0.0 when none was read
    FetchFailure failure;  // why the fetch brought nothing
    QStringList logLines;  // unreadable values, a signing date worth a warning
};

class VersionCheck {
public:
    VersionCheck(std::filesystem::path root, int maxSignedAgeDays);

    [[nodiscard]] InstalledVersion installed() const;
    // Through `fetcher`, which needs no release bound. A signing date that is missing, too
    // old or ahead is worth one warning per check object: the check and every run read it.
    [[nodiscard]] ReleasedVersion released(const ReleaseFetcher& fetcher) const;
    // Rewrites "version" for `versionText`; false (old file unchanged) when it cannot.
    [[nodiscard]] bool writeInstalled(const QString& versionText) const;

    // Why no released version was read, for the line that says the check failed.
    [[nodiscard]] static QString whyNoReleasedVersion(const FetchFailure& failure);

private:
    [[nodiscard]] QString versionFilePath() const;

    std::filesystem::path root;
    int maxSignedAgeDays;
    mutable bool signingDateWarned = false;
};

}  // namespace quendix
