#include "sqlite_wait_counter.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>

namespace quendix::testing {
namespace {

std::atomic<std::uint64_t> waits{0};
sqlite3_vfs* realVfs = nullptr;
// A copy of the real VFS, so every other call reaches the same code with the same app data.
sqlite3_vfs countingVfs;

int countingSleep(sqlite3_vfs*, int microseconds)
{
    waits.fetch_add(1);
    return realVfs->xSleep(realVfs, microseconds);
}

bool install()
{
    realVfs = sqlite3_vfs_find(nullptr);
    if (!realVfs || !realVfs->xSleep)
        return false;
    countingVfs = *realVfs;
    countingVfs.pNext = nullptr;
    countingVfs.zName = "quendix-test-wait-counter";
    countingVfs.xSleep = countingSleep;
    return sqlite3_vfs_register(&countingVfs, 1) == SQLITE_OK;
}

}  // namespace

bool installSqliteWaitCounter()
{
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] { installed = install(); });
    return installed;
}

std::uint64_t sqliteWaits()
{
    return waits.load();
}

}  // namespace quendix::testing
