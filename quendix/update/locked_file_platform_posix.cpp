#include "locked_file.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quendix {

namespace {

void* toHandle(int descriptor)
{
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptor));
}

int toDescriptor(void* handle)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}

}  // namespace

// flock() locks belong to the open file, so two objects of one process exclude each other
// as two processes do, and the lock goes with the last descriptor. The file is opened for
// reading only, which flock() needs no more than, so that a lock file that another user of
// the installation created (readable for all) can be locked too; never blocking (a FIFO in
// its place) and never through a link.
std::unique_ptr<LockedFile> LockedFile::acquire(const std::filesystem::path& file, Mode mode,
                                                std::error_code& openError)
{
    openError.clear();
    const int descriptor = ::open(
        file.c_str(), O_RDONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0) {
        openError = {errno, std::generic_category()};
        return nullptr;
    }
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        openError = S_ISDIR(opened.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                            : std::make_error_code(std::errc::not_supported);
        ::close(descriptor);
        return nullptr;
    }
    const int operation = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (::flock(descriptor, operation) != 0) {
        // Held by another: no error. Any other failure is one.
        if (errno != EWOULDBLOCK)
            openError = {errno, std::generic_category()};
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<LockedFile>(new LockedFile(toHandle(descriptor)));
}

LockedFile::~LockedFile()
{
    ::close(toDescriptor(handle));
}

}  // namespace quendix
