#include <QuendixUpdater/install/staged_file_sink.h>

#include <quendix/update/file_sync.h>
#include <quendix/update/staged_paths.h>

namespace quendix {

namespace {

// Pieces arrive at up to 10 KiB; they are gathered into blocks of a fixed size before they
// are written, which saves system calls while memory stays the same for any file size.
constexpr qsizetype blockBytes = 128 * 1024;

}  // namespace

StagedFileSink::StagedFileSink(const QString& stagedPath,
                               const std::function<void()>& onResponseBegun)
    : staged(stagedPath), onResponseBegun(onResponseBegun)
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
    if (staged.isOpen())  // the body is sent anew from its first byte
        return staged.resize(0) && staged.seek(0);
    onResponseBegun();
    block.reserve(blockBytes);
    // Read access too, so that the staged content can be mapped for a check.
    return staged.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered);
}

bool StagedFileSink::write(QByteArrayView piece)
{
    block.append(piece);
    return block.size() + static_cast<qsizetype>(HttpsClient::maxPieceBytes) <= blockBytes ||
           writeBlock();
}

std::optional<QByteArrayView> StagedFileSink::stagedContent()
{
    if (!staged.isOpen() || !writeBlock())
        return std::nullopt;
    const qint64 size = staged.size();
    if (size == 0)
        return QByteArrayView();
    const uchar* mapped = staged.map(0, size);
    if (!mapped)
        return std::nullopt;
    return QByteArrayView(reinterpret_cast<const char*>(mapped), static_cast<qsizetype>(size));
}

bool StagedFileSink::finish()
{
    if (!staged.isOpen() || !writeBlock())
        return false;
    staged.close();  // also ends every mapping
    kept = staged.error() == QFileDevice::NoError && syncFile(pathFromText(staged.fileName()));
    return kept;
}

bool StagedFileSink::writeBlock()
{
    const bool written = staged.write(block) == block.size();
    block.resize(0);  // keeps the capacity
    return written;
}

}  // namespace quendix
