#pragma once
// Reading a file that must be a plain one: never a FIFO, a device, a folder or a link, and
// never waiting on one (a FIFO in its place would block every start).

#include <cstddef>
#include <filesystem>
#include <string>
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

}  // namespace quendix
