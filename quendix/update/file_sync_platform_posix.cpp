/*
 * Files and directories are synced the same way: opened for reading, passed to fsync() and closed,
 * with the first failure returned.
 */
#include <quendix/update/file_sync.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quendix {

namespace {

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

std::error_code syncOpened(const std::filesystem::path& path, int flags)
{
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0)
        return lastError();
    std::error_code error;
    if (::fsync(descriptor) != 0)
        error = lastError();
    // A failed close counts too, but does not hide the cause from fsync().
    if (::close(descriptor) != 0 && !error)
        error = lastError();
    return error;
}

}  // namespace

std::error_code syncFile(const std::filesystem::path& file)
{
    return syncOpened(file, O_RDONLY);
}

std::error_code syncDirectory(const std::filesystem::path& directory)
{
    // The parent path of a bare name such as "a.txt" is empty and means the current directory.
    return syncOpened(directory.empty() ? std::filesystem::path(".") : directory,
                      O_RDONLY | O_DIRECTORY);
}

}  // namespace quendix
