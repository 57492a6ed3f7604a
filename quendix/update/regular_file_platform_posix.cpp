#include "regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quendix {

namespace {

using State = RegularFileContent::State;

RegularFileContent failed(int error)
{
    return {State::Failed, {}, {error, std::generic_category()}};
}

// Reads up to one byte beyond the limit, so that a file that grew is seen as too large.
RegularFileContent readOpened(int descriptor, std::size_t maxBytes)
{
    RegularFileContent content{State::Read, {}, {}};
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed(errno);
        if (got == 0)
            return content;
        content.bytes.append(buffer, static_cast<std::size_t>(got));
        if (content.bytes.size() > maxBytes)
            return {State::TooLarge, {}, {}};
    }
}

}  // namespace

// Looked at before it is opened, so that a device is never opened at all, and checked again
// on the open descriptor, so that nothing swapped in between is read.
RegularFileContent readRegularFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    struct stat before {};
    if (::lstat(file.c_str(), &before) != 0)
        return errno == ENOENT ? RegularFileContent{State::Missing, {}, {}} : failed(errno);
    if (!S_ISREG(before.st_mode))
        return {State::NotRegular, {}, {}};
    const int descriptor =
        ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return errno == ELOOP ? RegularFileContent{State::NotRegular, {}, {}} : failed(errno);
    struct stat opened {};
    RegularFileContent content;
    if (::fstat(descriptor, &opened) != 0)
        content = failed(errno);
    else if (!S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
             opened.st_ino != before.st_ino)
        content = {State::NotRegular, {}, {}};
    else if (static_cast<std::size_t>(opened.st_size) > maxBytes)
        content = {State::TooLarge, {}, {}};
    else
        content = readOpened(descriptor, maxBytes);
    ::close(descriptor);
    return content;
}

}  // namespace quendix
