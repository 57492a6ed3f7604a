#include "fault_platform.h"

namespace quendix::testing {

namespace {

PlatformResult notAvailable()
{
    return {"private mount namespaces exist on Linux only"};
}

}  // namespace

PlatformResult enterPrivateMountNamespace()
{
    return notAvailable();
}

PlatformResult mountScratchFileSystem(const std::filesystem::path&, std::uint64_t)
{
    return notAvailable();
}

PlatformResult remountReadOnly(const std::filesystem::path&)
{
    return notAvailable();
}

PlatformResult bindReadOnly(const std::filesystem::path&)
{
    return notAvailable();
}

PlatformResult unmount(const std::filesystem::path&)
{
    return notAvailable();
}

}  // namespace quendix::testing
