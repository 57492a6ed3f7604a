#include <quendix/update/file_moves.h>

#include "file_moves_platform.h"

#include <utility>

namespace quendix {

namespace {

FileCallRule& currentRule()
{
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
