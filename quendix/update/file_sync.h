#pragma once
// Making written files and renames durable before the next step relies on them.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace quendix {

// Flushes the file's data and size to the disk. Why not when it cannot be opened or flushed;
// clear on success.
std::error_code syncFile(const std::filesystem::path& file);

// Flushes the directory's entries (creations, renames, removals) to the disk. Where the file
// system keeps entries durable by itself (Windows), this succeeds without doing anything.
std::error_code syncDirectory(const std::filesystem::path& directory);

// Creates `file` with `content` and syncs it. The creation is exclusive: it fails when anything
// lies at the name, so no link is ever followed. Why not when it fails; a file begun stays for
// the caller to remove.
std::error_code writeNewSynced(const std::filesystem::path& file, std::string_view content);

// The same after whatever lies at the name (a planted link included) has gone.
std::error_code writeFreshSynced(const std::filesystem::path& file, std::string_view content);

}  // namespace quendix
