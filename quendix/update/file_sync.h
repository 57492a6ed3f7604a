#pragma once
// Making written files and renames durable before the next step relies on them.

#include <filesystem>

namespace quendix {

// Flushes the file's data and size to the disk. False when it cannot be opened or flushed.
bool syncFile(const std::filesystem::path& file);

// Flushes the directory's entries (creations, renames, removals) to the disk. Where the file
// system keeps entries durable by itself (Windows), this is true without doing anything.
bool syncDirectory(const std::filesystem::path& directory);

}  // namespace quendix
