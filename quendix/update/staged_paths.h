#pragma once
// Names of an update's staged files, and local paths as the file system sees them.

#include <QString>

#include <filesystem>

namespace quendix {

// A file of the coming release is written beside its target under the target's name with
// this suffix; nothing of that name belongs to an installation otherwise.
inline constexpr const char* stagedFileSuffix = ".quendix-update";

QString stagedPathFor(const QString& target);

// The path as std::filesystem sees it, from UTF-8 text on every platform.
std::filesystem::path pathFromText(const QString& text);

}  // namespace quendix
