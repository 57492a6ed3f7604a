#include "file_moves_platform.h"

#include "long_path_windows.h"

#include <windows.h>

namespace quendix {

namespace {

std::error_code lastError()
{
    return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace

// MoveFileEx replaces a file that is merely open with delete sharing, and refuses (access
// denied, sharing violation) a running executable or a file held open without it.
std::error_code platformMoveFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (MoveFileExW(longPath(from).c_str(), longPath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
        return {};
    return lastError();
}

std::error_code platformRemoveFile(const std::filesystem::path& file)
{
    if (DeleteFileW(longPath(file).c_str()) != 0)
        return {};
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return {};
    return {static_cast<int>(error), std::system_category()};
}

bool platformIsInUseRefusal(const std::error_code& error)
{
    if (error.category() != std::system_category())
        return false;
    switch (error.value()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return true;
    default: return false;
    }
}

}  // namespace quendix
