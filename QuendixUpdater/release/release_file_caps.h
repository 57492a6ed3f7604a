#pragma once
// Largest body the updater accepts for each kind of small release file. Such a file is read
// whole into memory, so its cap bounds the memory a request can take whatever the server
// sends. Data files and the executable are streamed to disk; their cap is the build setting
// QUENDIX_RELEASE_MAX_FILE_BYTES (HttpsSettings::maxFileBytes).

#include <cstdint>

namespace quendix {

// "version=" and a number: a few dozen bytes; 4 KiB leaves room for any white space after it.
// The installed "version" is read with the same cap.
inline constexpr std::uint64_t versionFileMaxBytes = 4 * 1024;
// A signature file is a few hundred bytes of text.
inline constexpr std::uint64_t signatureFileMaxBytes = 4 * 1024;
// A command file is a few lines per release; 4 MiB holds tens of thousands of SQL lines.
inline constexpr std::uint64_t commandFileMaxBytes = 4 * 1024 * 1024;

}  // namespace quendix
