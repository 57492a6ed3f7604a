#pragma once
// The operating system's own calls behind file_moves.h.

#include <filesystem>
#include <system_error>

namespace quendix {

std::error_code platformMoveFile(const std::filesystem::path& from,
                                 const std::filesystem::path& to);
std::error_code platformRemoveFile(const std::filesystem::path& file);
// The system's own codes of a file held by another program, beyond the portable ones.
bool platformIsInUseRefusal(const std::error_code& error);

}  // namespace quendix
