/*
 * Flushes a file through a handle of its own, opened just for this, and reports the first failure.
 */
#include <quendix/update/file_sync.h>

#include "long_path_windows.h"

#include <windows.h>

namespace quendix {

namespace {

std::error_code lastError()
{
    return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace

std::error_code syncFile(const std::filesystem::path& file)
{
    // FlushFileBuffers needs write access to the handle; OPEN_EXISTING makes a missing file an
    // error instead of creating an empty one.
    const HANDLE handle =
        CreateFileW(longPath(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return lastError();
    std::error_code error;
    if (FlushFileBuffers(handle) == 0)
        error = lastError();
    // The handle is closed after a failed flush too, whose error is kept.
    if (CloseHandle(handle) == 0 && !error)
        error = lastError();
    return error;
}

// NTFS journals its directory entries; a directory cannot be flushed through a handle.
std::error_code syncDirectory(const std::filesystem::path&)
{
    return {};
}

}  // namespace quendix
