#include "locked_file.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/file.h>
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
// as two processes do, and the lock goes with the last descriptor.
std::unique_ptr<LockedFile> LockedFile::acquire(const std::filesystem::path& file, Mode mode,
                                                std::error_code& openError)
{
    openError.clear();
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0) {
        openError = {errno, std::generic_category()};
        return nullptr;
    }
    const int operation = (mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (::flock(descriptor, operation) != 0) {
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
