#include "fault_platform.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace quendix::testing {

namespace {

// `what` is built before the call, so no allocation can touch errno in between.
template <typename Call>
PlatformResult attempt(const std::string& what, Call call, const char* meaningOfEinval = nullptr)
{
    if (call() == 0)
        return {};
    const int error = errno;
    std::string reason = what + ": " + std::strerror(error);
    if (error == EPERM)
        reason += " (mounts need root, i.e. CAP_SYS_ADMIN)";
    else if (error == EINVAL && meaningOfEinval)
        reason += meaningOfEinval;
    return {reason};
}

// Per-mount flags that a remount must repeat, or the kernel refuses or drops them.
constexpr unsigned long scratchMountFlags = MS_NOSUID | MS_NODEV;

}  // namespace

PlatformResult enterPrivateMountNamespace()
{
    PlatformResult entered = attempt(
        "unshare(CLONE_NEWNS)", [] { return unshare(CLONE_NEWNS); },
        " (the process already runs a second thread)");
    if (!entered.done())
        return entered;
    // With shared propagation the test's mounts would show up outside the process.
    return attempt("mount --make-rprivate /",
                   [] { return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr); });
}

PlatformResult mountScratchFileSystem(const std::filesystem::path& directory,
                                      std::uint64_t byteLimit)
{
    std::string options = "mode=0755";
    if (byteLimit > 0)
        options += ",size=" + std::to_string(byteLimit);
    return attempt("mount tmpfs on " + directory.string(), [&] {
        return mount("tmpfs", directory.c_str(), "tmpfs", scratchMountFlags, options.c_str());
    });
}

PlatformResult remountReadOnly(const std::filesystem::path& directory)
{
    return attempt("remount read-only " + directory.string(), [&] {
        return mount(nullptr, directory.c_str(), nullptr,
                     MS_REMOUNT | MS_RDONLY | scratchMountFlags, nullptr);
    });
}

PlatformResult bindReadOnly(const std::filesystem::path& file)
{
    const PlatformResult bound = attempt("mount --bind " + file.string(), [&] {
        return mount(file.c_str(), file.c_str(), nullptr, MS_BIND, nullptr);
    });
    if (!bound.done())
        return bound;
    // A bind mount takes the read-only flag only from a remount of its own.
    return attempt("remount read-only " + file.string(), [&] {
        return mount(nullptr, file.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
    });
}

PlatformResult unmount(const std::filesystem::path& directory)
{
    return attempt("umount " + directory.string(),
                   [&] { return umount2(directory.c_str(), MNT_DETACH); });
}

namespace {

// The address space the process holds now, from the first field of /proc/self/statm (pages).
std::uint64_t addressSpaceNow()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

AddressSpaceLimit::AddressSpaceLimit(std::uint64_t headroom)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) {
        set = {std::string("getrlimit: ") + std::strerror(errno)};
        return;
    }
    previous = limit.rlim_cur;
    limit.rlim_cur = addressSpaceNow() + headroom;
    set = attempt("setrlimit(RLIMIT_AS)", [&] { return setrlimit(RLIMIT_AS, &limit); });
}

AddressSpaceLimit::~AddressSpaceLimit()
{
    rlimit limit{};
    if (!set.done() || getrlimit(RLIMIT_AS, &limit) != 0)
        return;
    limit.rlim_cur = previous;
    setrlimit(RLIMIT_AS, &limit);
}

}  // namespace quendix::testing
