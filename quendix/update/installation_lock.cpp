/*
 * Each constructor tries its lock once without waiting and the object keeps it until destroyed;
 * shared and exclusive holds on the in-use mark shut each other out.
 */
#include <quendix/update/installation_lock.h>

#include "locked_file.h"

namespace quendix {

InstallationInUse::InstallationInUse(const std::filesystem::path& root)
    : lock(LockedFile::acquire(root / inUseMarkFileName, LockedFile::Mode::Shared, failure))
{
}

// Defined here, where LockedFile is complete, as unique_ptr needs to delete it.
InstallationInUse::~InstallationInUse() = default;

InstallationLock::InstallationLock(const std::filesystem::path& root)
    : installationRoot(root),
      lock(LockedFile::acquire(root / installationLockFileName, LockedFile::Mode::Exclusive,
                               failure))
{
}

InstallationLock::~InstallationLock() = default;

InstallationIdle::InstallationIdle(const std::filesystem::path& root)
    : lock(LockedFile::acquire(root / inUseMarkFileName, LockedFile::Mode::Exclusive, failure))
{
}

InstallationIdle::~InstallationIdle() = default;

}  // namespace quendix
