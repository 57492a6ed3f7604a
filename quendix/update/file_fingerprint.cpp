#include <quendix/update/file_fingerprint.h>

#include <quendix/update/file_moves.h>

#include "regular_file.h"

#include <QCryptographicHash>

#include <limits>
#include <string_view>
#include <system_error>

namespace quendix {

std::optional<FileFingerprint> fingerprintOf(const std::filesystem::path& file)
{
    // BLAKE2b: the file's integrity against another program's hand, at several times the
    // speed of Qt's SHA-256, so a large executable costs the commit little.
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    std::int64_t size = 0;
    // The reader never waits on a FIFO nor reads a device, also one swapped in meanwhile.
    const RegularFileReading reading = readRegularFileInPieces(
        file, std::numeric_limits<std::int64_t>::max(), [&](std::string_view piece) {
            hash.addData(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
            size += static_cast<std::int64_t>(piece.size());
        });
    if (reading.state != RegularFileContent::State::Read)
        return std::nullopt;
    return FileFingerprint{size, hash.result()};
}

bool hasFingerprintSize(const std::filesystem::path& file, const FileFingerprint& expected)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    return isRegularFile(file) && !error && static_cast<std::int64_t>(size) == expected.size;
}

}  // namespace quendix
