// The locks that keep an update run, a recovery and the planning program apart. flock() and
// LockFileEx() locks belong to the open file, so two objects of one process meet as two
// processes would.
#include "db_test_support.h"

#include <quendix/update/installation_lock.h>

#include <optional>

using namespace quendix;
using namespace quendix::dbtest;

namespace {

using InstallationLockTest = ScratchDirTest;

TEST_F(InstallationLockTest, OneRunOrRecoveryAtATimeAndTheLockGoesWithItsHolder)
{
    std::optional<InstallationLock> first(std::in_place, ".");
    ASSERT_TRUE(first->held());
    EXPECT_FALSE(InstallationLock(".").held());
    first.reset();
    EXPECT_TRUE(InstallationLock(".").held());
}

TEST_F(InstallationLockTest, RunningPlanningProgramsShareTheMarkAndKeepAnUpdateOut)
{
    std::optional<InstallationInUse> one(std::in_place, ".");
    const InstallationInUse two(".");
    ASSERT_TRUE(one->held());
    ASSERT_TRUE(two.held());
    EXPECT_FALSE(InstallationIdle(".").held());
    one.reset();
    EXPECT_FALSE(InstallationIdle(".").held()) << "the second program still runs";
}

TEST_F(InstallationLockTest, AnUpdateReplacingTheFilesKeepsAStartingProgramOut)
{
    std::optional<InstallationIdle> update(std::in_place, ".");
    ASSERT_TRUE(update->held());
    EXPECT_FALSE(InstallationInUse(".").held());
    EXPECT_TRUE(InstallationLock(".").held()) << "the marks are independent of the run lock";
    update.reset();
    EXPECT_TRUE(InstallationInUse(".").held());
}

}  // namespace
