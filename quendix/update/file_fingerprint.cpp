#include <quendix/update/file_fingerprint.h>

#include <quendix/update/file_moves.h>
#include <quendix/update/staged_paths.h>

#include <QCryptographicHash>
#include <QFile>

#include <system_error>

namespace quendix {

std::optional<FileFingerprint> fingerprintOf(const std::filesystem::path& file)
{
    // Asked first, so that nothing ever waits on a FIFO or reads a device without end.
    if (!isRegularFile(file))
        return std::nullopt;
    QFile content(textFromPath(file));
    if (!content.open(QIODevice::ReadOnly))
        return std::nullopt;
    // BLAKE2b: the file's integrity against another program's hand, at several times the
    // speed of Qt's SHA-256, so a large executable costs the commit little.
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    if (!hash.addData(&content) || !content.atEnd())
        return std::nullopt;
    return FileFingerprint{content.size(), hash.result()};
}

bool hasFingerprintSize(const std::filesystem::path& file, const FileFingerprint& expected)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    return isRegularFile(file) && !error && static_cast<std::int64_t>(size) == expected.size;
}

}  // namespace quendix
