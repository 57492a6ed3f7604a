#include "regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quendix {

namespace {

using State = RegularFileContent::State;

RegularFileReading failed(int error)
{
    return {State::Failed, {error, std::generic_category()}};
}

// Reads up to one byte beyond the limit, so that a file that grew is seen as too large.
RegularFileReading readOpened(int descriptor, std::uint64_t maxBytes, const FilePieceTaker& take)
{
    std::uint64_t total = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed(errno);
        if (got == 0)
            return {State::Read, {}};
        total += static_cast<std::uint64_t>(got);
        if (total > maxBytes)
            return {State::TooLarge, {}};
        take(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
}

}  // namespace

// Looked at before it is opened, so that a device is never opened at all, and checked again
// on the open descriptor, so that nothing swapped in between is read.
RegularFileReading readRegularFileInPieces(const std::filesystem::path& file,
                                           std::uint64_t maxBytes, const FilePieceTaker& take)
{
    struct stat before {};
    if (::lstat(file.c_str(), &before) != 0)
        return errno == ENOENT ? RegularFileReading{State::Missing, {}} : failed(errno);
    if (!S_ISREG(before.st_mode))
        return {State::NotRegular, {}};
    const int descriptor =
        ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return errno == ELOOP ? RegularFileReading{State::NotRegular, {}} : failed(errno);
    struct stat opened {};
    RegularFileReading reading;
    if (::fstat(descriptor, &opened) != 0)
        reading = failed(errno);
    else if (!S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
             opened.st_ino != before.st_ino)
        reading = {State::NotRegular, {}};
    else if (static_cast<std::uint64_t>(opened.st_size) > maxBytes)
        reading = {State::TooLarge, {}};
    else
        reading = readOpened(descriptor, maxBytes, take);
    ::close(descriptor);
    return reading;
}

}  // namespace quendix
