#pragma once
// Reading a file that must be a plain one: never a FIFO, a device, a folder or a link, and
// never waiting on one (a FIFO in its place would block every start).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace quendix {

struct RegularFileContent {
    enum class State { Read, Missing, NotRegular, TooLarge, Failed };

    State state = State::Failed;
    std::string bytes;      // when Read
    std::error_code error;  // why, when Failed
};

// The whole file when it is a regular file of at most `maxBytes`.
RegularFileContent readRegularFile(const std::filesystem::path& file, std::size_t maxBytes);

// How reading a file piece by piece ended: Read once every piece was taken.
struct RegularFileReading {
    RegularFileContent::State state = RegularFileContent::State::Failed;
    std::error_code error;  // why, when Failed
};

using FilePieceTaker = std::function<void(std::string_view piece)>;

// The same for a file too large to hold whole: `take` gets its bytes in order, and the
// pieces it got before another end than Read are worth nothing.
RegularFileReading readRegularFileInPieces(const std::filesystem::path& file,
                                           std::uint64_t maxBytes, const FilePieceTaker& take);

}  // namespace quendix
