/*
 * Renames and unlinks through the C library, returning errno in the generic category.
 */
#include "file_moves_platform.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace quendix {

std::error_code platformMoveFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return {};
    return {errno, std::generic_category()};
}

std::error_code platformRemoveFile(const std::filesystem::path& file)
{
    // unlink() takes away a link itself, not its target; a file already gone counts as removed, so
    // a removal can be repeated.
    if (::unlink(file.c_str()) == 0 || errno == ENOENT)
        return {};
    return {errno, std::generic_category()};
}

bool platformIsInUseRefusal(const std::error_code&)
{
    return false;  // the portable codes cover every cause here
}

}  // namespace quendix
