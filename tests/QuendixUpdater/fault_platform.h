#pragma once
// Local faults that need the operating system: a read-only or a full file system below the
// working directory. Tests run as root, which ignores permission bits, so only a mount makes
// such a directory really unwritable; the mounts are made in a mount namespace of the test
// process alone and vanish with it.

#include <cstdint>
#include <filesystem>
#include <string>

namespace quendix::testing {

// Success, or why the operation could not be done.
struct PlatformResult {
    std::string failure;
    [[nodiscard]] bool done() const { return failure.empty(); }
};

// Moves the process into a mount namespace of its own in which no mount reaches the rest of
// the system. The kernel refuses this once the process has a second thread.
PlatformResult enterPrivateMountNamespace();

// Whether the test binary runs in a mount namespace of its own, which it enters before the
// first test when it links private_mount_namespace.cpp; the failure says why not.
const PlatformResult& privateMountNamespace();

// Mounts an empty, writable tmpfs over `directory`; a `byteLimit` of 0 keeps the default size.
PlatformResult mountScratchFileSystem(const std::filesystem::path& directory,
                                      std::uint64_t byteLimit);

// Makes the tmpfs mounted at `directory` read-only; mounts below it stay writable.
PlatformResult remountReadOnly(const std::filesystem::path& directory);

// Makes the file at `file` read-only for every user, root included, by a read-only bind mount
// of it onto itself; unmount() removes it.
PlatformResult bindReadOnly(const std::filesystem::path& file);

// Detaches the mount at `directory` (or a file), even while a working directory still lies inside
// it.
PlatformResult unmount(const std::filesystem::path& directory);

// While it lives, the process may take at most `headroom` bytes of address space beyond what
// it holds now: a mapping of a larger file fails as on a machine out of address space.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(std::uint64_t headroom);
    ~AddressSpaceLimit();
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

    [[nodiscard]] const PlatformResult& result() const { return set; }

private:
    PlatformResult set;
    std::uint64_t previous = 0;
};

}  // namespace quendix::testing
