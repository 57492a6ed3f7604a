/*
 * Reads a file on Windows in pieces of at most 65536 bytes, handing them to the caller's function.
 * The name is opened once, and the kind check, the size check and the reads share that handle, so
 * they concern the same file even if the name passes to another meanwhile. Pieces may have been
 * taken before a failure or an excess shows, so they count only once the result is Read.
 */
#include "regular_file.h"

#include "long_path_windows.h"

#include <windows.h>

namespace quendix {

namespace {

using State = RegularFileContent::State;

RegularFileReading failed(DWORD error)
{
    return {State::Failed, {static_cast<int>(error), std::system_category()}};
}

bool isPlainFile(HANDLE handle)
{
    // A handle whose information cannot be had counts as not plain.
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileType(handle) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(handle, &information) != 0 &&
           (information.dwFileAttributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

RegularFileReading readOpened(HANDLE handle, std::uint64_t maxBytes, const FilePieceTaker& take)
{
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle, &size) == 0)
        return failed(GetLastError());
    // A file of exactly maxBytes still passes; a larger one is refused before a piece is taken.
    if (static_cast<unsigned long long>(size.QuadPart) > maxBytes)
        return {State::TooLarge, {}};
    std::uint64_t total = 0;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) == 0)
            return failed(GetLastError());
        if (got == 0)
            return {State::Read, {}};
        total += got;
        // Others may write during the read, so the file can outgrow the size seen above: with
        // maxBytes 100000, pieces of 65536 and 40000 make 105536, and the second is not handed on.
        if (total > maxBytes)
            return {State::TooLarge, {}};
        // The view points into buffer, which the next read overwrites.
        take(std::string_view(buffer, got));
    }
}

}  // namespace

// A link (reparse point) is opened as itself and refused; a folder cannot be opened without
// backup semantics, which are not asked for.
RegularFileReading readRegularFileInPieces(const std::filesystem::path& file,
                                           std::uint64_t maxBytes, const FilePieceTaker& take)
{
    const std::wstring path = longPath(file);
    const HANDLE handle = CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Saved first, as the attribute query below may overwrite the thread's last error.
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return {State::Missing, {}};
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return {State::NotRegular, {}};
        return failed(error);
    }
    const RegularFileReading reading = isPlainFile(handle)
                                           ? readOpened(handle, maxBytes, take)
                                           : RegularFileReading{State::NotRegular, {}};
    CloseHandle(handle);
    return reading;
}

}  // namespace quendix
