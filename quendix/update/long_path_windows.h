#pragma once
// Windows refuses paths beyond 260 characters unless they are absolute in the "\\?\" form,
// which the system passes on unparsed.

#include <filesystem>
#include <string>
#include <system_error>

namespace quendix {

// `path` made absolute with backslashes and prefixed "\\?\" (or "\\?\UNC\" for a share).
inline std::wstring longPath(const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    std::wstring absolute = (error ? path : full).lexically_normal().wstring();
    for (wchar_t& c : absolute)
        if (c == L'/')
            c = L'\\';
    if (absolute.starts_with(L"\\\\?\\"))
        return absolute;
    if (absolute.starts_with(L"\\\\"))
        return L"\\\\?\\UNC\\" + absolute.substr(2);
    return L"\\\\?\\" + absolute;
}

}  // namespace quendix
