/*
 * Writes a new file and returns success only after its content was flushed, closed and synced. The
 * directory entry is not synced here; that takes a separate syncDirectory.
 */
#include <quendix/update/file_sync.h>

#include <quendix/update/file_moves.h>

#include <QFile>

#include <cerrno>

namespace quendix {

namespace {

// QFile keeps only a text; the system's cause is still in errno right after the failed call.
std::error_code lastFileError()
{
    const int cause = errno;
    return cause != 0 ? std::error_code(cause, std::generic_category())
                      : std::make_error_code(std::errc::io_error);
}

}  // namespace

std::error_code writeNewSynced(const std::filesystem::path& file, std::string_view content)
{
    QFile created(file);
    // Cleared so that an older failure's cause is not reported; if none is set, lastFileError
    // falls back to io_error.
    errno = 0;
    if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return lastFileError();
    errno = 0;
    const auto size = static_cast<qint64>(content.size());
    if (created.write(content.data(), size) != size || !created.flush())
        return lastFileError();
    // close() returns nothing, so its failure shows only in error().
    created.close();
    if (created.error() != QFileDevice::NoError)
        return lastFileError();
    return syncFile(file);
}

std::error_code writeFreshSynced(const std::filesystem::path& file, std::string_view content)
{
    if (const std::error_code removed = removeFile(file))
        return removed;
    return writeNewSynced(file, content);
}

}  // namespace quendix
