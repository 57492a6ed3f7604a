/*
 * Moves and removals first ask one process-wide rule and reach the operating system only when no
 * rule is set or it returns a clear error. The questions about names drop their errors, so a name
 * that cannot be looked up answers false, as a missing one does. Nothing is remembered between
 * calls: an answer holds only for the moment it was asked.
 */
#include <quendix/update/file_moves.h>

#include "file_moves_platform.h"

#include <utility>

namespace quendix {

namespace {

FileCallRule& currentRule()
{
    // Built at first use, so a rule can be set even from another static object's constructor.
    static FileCallRule rule;
    return rule;
}

}  // namespace

void setFileCallRule(FileCallRule rule)
{
    currentRule() = std::move(rule);
}

std::error_code moveFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (const FileCallRule& rule = currentRule())
        if (const std::error_code refused = rule(FileCall::Move, from, to))
            return refused;
    return platformMoveFile(from, to);
}

bool entryExists(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

bool isRegularFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() ==
           std::filesystem::file_type::regular;
}

bool isFolder(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool isInsideInstallation(const std::filesystem::path& root, const std::filesystem::path& path)
{
    std::error_code error;
    // canonical() needs an existing folder, so a missing root answers false.
    const std::filesystem::path base = std::filesystem::canonical(root, error);
    if (error)
        return false;
    // A folder that does not exist yet resolves lexically: nothing can be created in it.
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(path.parent_path(), error);
    if (error)
        return false;
    // With base /a/q, the folder /a/q/dbs gives "dbs" and the root itself ".", both inside; /a/x
    // gives "../x", outside. Without a common root name the result is empty, also outside.
    const std::filesystem::path inside = folder.lexically_relative(base);
    return !inside.empty() && *inside.begin() != "..";
}

bool isInUseRefusal(const std::error_code& error)
{
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
           error == std::errc::device_or_resource_busy || error == std::errc::text_file_busy ||
           platformIsInUseRefusal(error);
}

std::error_code removeFile(const std::filesystem::path& file)
{
    if (const FileCallRule& rule = currentRule())
        if (const std::error_code refused = rule(FileCall::Remove, file, {}))
            return refused;
    return platformRemoveFile(file);
}

}  // namespace quendix
