#pragma once
// Keeping an update run, a recovery and the planning program apart. Two lock files in the
// installation root, never deleted (deleting a lock file lets two holders meet):
// - "update.lock", held exclusively by an update run from its start to its end and by every
//   recovery, so that no two of them act on one installation at once;
// - "quendix.lock", held shared by every running planning program (InstallationInUse) and
//   exclusively by an update run that may replace the program's files (InstallationIdle).
// The operating system releases a lock when its process ends, however it ends.

#include <quendix/update/update_component.h>

#include <quendix/update/installation_layout.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace quendix {

class LockedFile;

// The planning program's mark: created at its start and kept while it runs. held() is false
// when an update run is replacing the program's files right now (or the mark cannot be
// made); the program should then not go on.
class InstallationInUse {
public:
    explicit InstallationInUse(const std::filesystem::path& root);
    ~InstallationInUse();
    InstallationInUse(const InstallationInUse&) = delete;
    InstallationInUse& operator=(const InstallationInUse&) = delete;

    bool held() const { return lock != nullptr; }
    // Why the lock file could not be opened, created or locked; clear when another holds it.
    const std::error_code& openError() const { return failure; }

private:
    std::error_code failure;
    std::unique_ptr<LockedFile> lock;
};

// An update run's or a recovery's exclusive hold on the installation; held() is false while
// another process (or another object of this one) holds it.
class InstallationLock {
public:
    explicit InstallationLock(const std::filesystem::path& root);
    ~InstallationLock();
    InstallationLock(const InstallationLock&) = delete;
    InstallationLock& operator=(const InstallationLock&) = delete;

    bool held() const { return lock != nullptr; }
    // Why the lock file could not be opened, created or locked; clear when another holds it.
    const std::error_code& openError() const { return failure; }
    const std::filesystem::path& root() const { return installationRoot; }

private:
    std::filesystem::path installationRoot;
    std::error_code failure;
    std::unique_ptr<LockedFile> lock;
};

// An update run's proof that no planning program runs: the in-use mark held exclusively.
// held() is false while a planning program holds its mark.
class InstallationIdle {
public:
    explicit InstallationIdle(const std::filesystem::path& root);
    ~InstallationIdle();
    InstallationIdle(const InstallationIdle&) = delete;
    InstallationIdle& operator=(const InstallationIdle&) = delete;

    bool held() const { return lock != nullptr; }
    // Why the lock file could not be opened, created or locked; clear when another holds it.
    const std::error_code& openError() const { return failure; }

private:
    std::error_code failure;
    std::unique_ptr<LockedFile> lock;
};

}  // namespace quendix
