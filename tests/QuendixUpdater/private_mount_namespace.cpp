#include "fault_platform.h"

#include <gtest/gtest.h>

namespace quendix::testing {

namespace {

PlatformResult& entered()
{
    static PlatformResult result{"not attempted"};
    return result;
}

// Decided once, before the first test: the release server and the runs bring threads, and
// the kernel moves only a process of one thread into a mount namespace of its own.
class PrivateMountNamespace final : public ::testing::Environment {
public:
    void SetUp() override { entered() = enterPrivateMountNamespace(); }
};

[[maybe_unused]] const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new PrivateMountNamespace);

}  // namespace

const PlatformResult& privateMountNamespace()
{
    return entered();
}

}  // namespace quendix::testing
