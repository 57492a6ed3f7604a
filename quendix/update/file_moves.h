#pragma once
// Renames and removals of an installation's files, and what lies at their names. This is
// where Windows' sharing rules bite: a running executable can be renamed away but neither
// replaced nor deleted, and a file held open by another program can be neither moved nor
// deleted.

#include <filesystem>
#include <functional>
#include <system_error>

namespace quendix {

// Renames `from` to `to`, replacing a file at `to`; durable once the directory is synced.
std::error_code moveFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the file, or the link itself, never what a link points to. A missing file is no
// error.
std::error_code removeFile(const std::filesystem::path& file);

// What lies at a name, asked without an error: a link counts as an entry of its own, never
// as what it points to, except for isFolder, which follows it.
bool entryExists(const std::filesystem::path& path);
bool isRegularFile(const std::filesystem::path& path);
bool isFolder(const std::filesystem::path& path);

// True when the folder that holds `path`, a name below `root`, lies inside `root` with every
// existing link resolved, at the moment of the call: a file created or renamed there stays
// inside.
bool isInsideInstallation(const std::filesystem::path& root, const std::filesystem::path& path);

// True when `error` is the refusal of a file that another program holds or runs: a sharing,
// lock or access refusal, which on Windows is what a running executable or an open document
// meets; any other error has a cause of its own.
bool isInUseRefusal(const std::error_code& error);

enum class FileCall { Move, Remove };

// Consulted before every move and removal (with `to` empty for a removal): an error it
// returns is the call's result and the call is not made. Tests emulate other platforms'
// file rules with it; it must be set before any update work starts.
using FileCallRule = std::function<std::error_code(FileCall call, const std::filesystem::path& from,
                                                   const std::filesystem::path& to)>;
void setFileCallRule(FileCallRule rule);

}  // namespace quendix
