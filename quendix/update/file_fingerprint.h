#pragma once
// What a staged file held when the run checked it: its size and a digest of its content. The
// commit compares a file against it before it acts, so that a staged file that another
// program (a virus scanner) removed or changed since is never taken for the release's.

#include <QByteArray>

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quendix {

inline constexpr int fingerprintDigestBytes = 32;

struct FileFingerprint {
    std::int64_t size = 0;
    QByteArray digest;  // BLAKE2b-256 of the content

    friend bool operator==(const FileFingerprint&, const FileFingerprint&) = default;
};

// The fingerprint of a regular file (a link, a FIFO or a device has none); no value when
// there is none or it cannot be read whole.
std::optional<FileFingerprint> fingerprintOf(const std::filesystem::path& file);

// True when `file` is a regular file of `expected`'s size; reads nothing.
bool hasFingerprintSize(const std::filesystem::path& file, const FileFingerprint& expected);

}  // namespace quendix
