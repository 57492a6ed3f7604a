#include <quendix/update/file_sync.h>

#include "long_path_windows.h"

#include <windows.h>

namespace quendix {

bool syncFile(const std::filesystem::path& file)
{
    const HANDLE handle =
        CreateFileW(longPath(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const bool synced = FlushFileBuffers(handle) != 0;
    return CloseHandle(handle) != 0 && synced;
}

// NTFS journals its directory entries; a directory cannot be flushed through a handle.
bool syncDirectory(const std::filesystem::path&)
{
    return true;
}

}  // namespace quendix
