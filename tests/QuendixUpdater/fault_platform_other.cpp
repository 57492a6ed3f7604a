/*
 * Every operation here ignores its arguments, changes nothing and yields a failure, so callers see
 * done() return false.
 */
#include "fault_platform.h"

namespace quendix::testing {

namespace {

// The text must not be empty: done() takes an empty failure for success.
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

// No limit is touched, so `previous` stays 0 and the destructor has nothing to restore.
AddressSpaceLimit::AddressSpaceLimit(std::uint64_t)
    : set{"an address space limit is set on Linux only"}
{
}

AddressSpaceLimit::~AddressSpaceLimit() = default;

}  // namespace quendix::testing
