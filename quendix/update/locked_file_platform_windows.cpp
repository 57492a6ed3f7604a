#include "locked_file.h"

#include "long_path_windows.h"

#include <windows.h>

namespace quendix {

// A byte-range lock on the first byte; LockFileEx locks belong to the handle, so two
// objects of one process exclude each other as two processes do. Read access is all that
// LockFileEx needs, so a lock file that another user created (the folder's inherited access
// rules granting reading) can be locked too. A link in its place is opened as itself and
// refused, as is a folder (which cannot be opened without backup semantics).
std::unique_ptr<LockedFile> LockedFile::acquire(const std::filesystem::path& file, Mode mode,
                                                std::error_code& openError)
{
    openError.clear();
    const HANDLE handle =
        CreateFileW(longPath(file).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        openError = {static_cast<int>(GetLastError()), std::system_category()};
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(handle) != FILE_TYPE_DISK ||
        GetFileInformationByHandle(handle, &information) == 0 ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
        CloseHandle(handle);
        openError = {ERROR_CANT_ACCESS_FILE, std::system_category()};
        return nullptr;
    }
    OVERLAPPED start{};
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (mode == Mode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(handle, flags, 0, 1, 0, &start) == 0) {
        // Held by another: no error. Any other failure is one.
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION)
            openError = {static_cast<int>(error), std::system_category()};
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
