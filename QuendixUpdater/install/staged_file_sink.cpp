#include <QuendixUpdater/install/staged_file_sink.h>

#include <quendix/update/file_moves.h>
#include <quendix/update/file_sync.h>
#include <quendix/update/staged_paths.h>
#include <quendix/update/update_log.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <limits>
#include <system_error>

#include <utility>

namespace quendix {

namespace {

// Pieces arrive at up to 10 KiB; they are gathered into blocks of a fixed size before they
// are written, which saves system calls while memory stays the same for any file size.
constexpr qsizetype blockBytes = 128 * 1024;

}  // namespace

StagedFileSink::StagedFileSink(const QString& stagedPath, std::function<void()> onResponseBegun)
    : StagedFileSink(stagedPath, stagedPath, std::move(onResponseBegun))
{
}

StagedFileSink::StagedFileSink(const QString& stagedPath, QString shownPath,
                               std::function<void()> onResponseBegun)
    : staged(stagedPath),
      shownPath(std::move(shownPath)),
      onResponseBegun(std::move(onResponseBegun))
{
}

StagedFileSink::~StagedFileSink()
{
    if (kept)
        return;
    staged.close();
    if (staged.exists())
        staged.remove();
}

bool StagedFileSink::begin()
{
    block.resize(0);
    if (room && !room->empty())
        staged.unmap(reinterpret_cast<uchar*>(room->data()));
    room.reset();
    if (staged.isOpen())  // the body is sent anew from its first byte
        return staged.resize(0) && staged.seek(0);
    onResponseBegun();
    block.reserve(blockBytes);
    // Created fresh, never opened as found: whatever lies at the staged name (a planted link,
    // a hard link to a file elsewhere) goes first, and an exclusive creation follows no link.
    // Read access too, so that the staged content can be mapped for a check.
    removeFile(pathFromText(staged.fileName()));
    if (staged.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered))
        return true;
    logFailure(0);
    return false;
}

// Qt reports a failed write as "Unknown error"; the system's own cause says more.
void StagedFileSink::logFailure(int cause, const QString& action)
{
    if (cause != 0)
        note(writeFileErrorLine(
            {action, shownPath, std::error_code(cause, std::generic_category())}));
    else
        note(writeFileErrorLine(action, shownPath, staged.errorString()));
}

void StagedFileSink::note(QString line)
{
    if (!failureLine)
        failureLine = std::move(line);
}

bool StagedFileSink::write(QByteArrayView piece)
{
    if (room) {
        // Already in its place: only the mark moves.
        const bool inPlace =
            piece.data() == room->data() + placed && piece.size() <= std::ssize(*room) - placed;
        if (inPlace)
            placed += piece.size();
        return inPlace;
    }
    block.append(piece);
    return block.size() + static_cast<qsizetype>(maxBodyPieceBytes) <= blockBytes || writeBlock();
}

std::optional<std::span<char>> StagedFileSink::roomFor(std::uint64_t size)
{
    if (!staged.isOpen() || room || staged.size() != 0 || !block.isEmpty() ||
        size > static_cast<std::uint64_t>(std::numeric_limits<qsizetype>::max()))
        return std::nullopt;
    if (!writeZeros(size))
        return std::nullopt;
    if (size == 0)
        return room.emplace();
    uchar* mapped = staged.map(0, static_cast<qint64>(size));
    if (!mapped) {
        logFailure(0, QStringLiteral("map"));
        return std::nullopt;
    }
    placed = 0;
    return room.emplace(reinterpret_cast<char*>(mapped), static_cast<std::size_t>(size));
}

// The file is grown by writing it rather than by resizing it: a resized file is sparse on
// most file systems, and a page of the mapping that the full disk then has no room for would
// end the process (SIGBUS) instead of failing a write.
bool StagedFileSink::writeZeros(std::uint64_t size)
{
    for (std::uint64_t left = size; left > 0;) {
        const auto piece = static_cast<qsizetype>(std::min<std::uint64_t>(left, blockBytes));
        block.fill('\0', piece);
        left -= static_cast<std::uint64_t>(piece);
        if (!writeBlock())
            return false;
    }
    return true;
}

std::optional<QByteArrayView> StagedFileSink::stagedContent()
{
    if (room)
        return placed == std::ssize(*room) ? std::optional(QByteArrayView(room->data(), placed))
                                           : std::nullopt;
    if (!staged.isOpen() || !writeBlock())
        return std::nullopt;
    const qint64 size = staged.size();
    if (size == 0)
        return QByteArrayView();
    const uchar* mapped = staged.map(0, size);
    if (!mapped) {
        logFailure(0, QStringLiteral("map"));
        return std::nullopt;
    }
    return QByteArrayView(reinterpret_cast<const char*>(mapped), static_cast<qsizetype>(size));
}

bool StagedFileSink::finish()
{
    if (!staged.isOpen() || (room && placed != std::ssize(*room)) || !writeBlock())
        return false;
    staged.close();  // also ends every mapping
    if (staged.error() != QFileDevice::NoError) {
        logFailure(0);
        return false;
    }
    const std::error_code synced = syncFile(pathFromText(staged.fileName()));
    kept = !synced;
    if (synced)
        note(writeFileErrorLine({QStringLiteral("sync"), shownPath, synced}));
    return kept;
}

bool StagedFileSink::writeBlock()
{
    errno = 0;
    const bool written = staged.write(block) == block.size();
    const int cause = errno;
    block.resize(0);  // keeps the capacity
    if (!written)
        logFailure(cause);
    return written;
}

}  // namespace quendix
