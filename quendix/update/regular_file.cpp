/*
 * Collects the pieces of a regular file into one string.
 */
#include "regular_file.h"

namespace quendix {

RegularFileContent readRegularFile(const std::filesystem::path& file, std::size_t maxBytes)
{
    RegularFileContent content;
    const RegularFileReading reading = readRegularFileInPieces(
        file, maxBytes, [&content](std::string_view piece) { content.bytes.append(piece); });
    content.state = reading.state;
    content.error = reading.error;
    // Pieces may have arrived before a failure or the limit, so a partial content is dropped.
    if (content.state != RegularFileContent::State::Read)
        content.bytes.clear();
    return content;
}

}  // namespace quendix
