#include "locked_file.h"

#include "long_path_windows.h"

#include <windows.h>

namespace quendix {

// A byte-range lock on the first byte; LockFileEx locks belong to the handle, so two
// objects of one process exclude each other as two processes do.
std::unique_ptr<LockedFile> LockedFile::acquire(const std::filesystem::path& file, Mode mode,
                                                std::error_code& openError)
{
    openError.clear();
    const HANDLE handle = CreateFileW(longPath(file).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        openError = {static_cast<int>(GetLastError()), std::system_category()};
        return nullptr;
    }
    OVERLAPPED start{};
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (mode == Mode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(handle, flags, 0, 1, 0, &start) == 0) {
        CloseHandle(handle);
        return nullptr;
    }
    return std::unique_ptr<LockedFile>(new LockedFile(handle));
}

LockedFile::~LockedFile()
{
    CloseHandle(static_cast<HANDLE>(handle));
}

}  // namespace quendix
