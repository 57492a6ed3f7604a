#include <quendix/update/file_sync.h>

#include <fcntl.h>
#include <unistd.h>

namespace quendix {

namespace {

bool syncOpened(const std::filesystem::path& path, int flags)
{
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    return ::close(descriptor) == 0 && synced;
}

}  // namespace

bool syncFile(const std::filesystem::path& file)
{
    return syncOpened(file, O_RDONLY);
}

bool syncDirectory(const std::filesystem::path& directory)
{
    return syncOpened(directory.empty() ? std::filesystem::path(".") : directory,
                      O_RDONLY | O_DIRECTORY);
}

}  // namespace quendix
