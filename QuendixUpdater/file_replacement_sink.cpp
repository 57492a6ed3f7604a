#include "file_replacement_sink.h"

#include <filesystem>
#include <utility>
#include <string>
#include <system_error>

namespace quendix {

namespace {

// Pieces arrive at up to 10 KiB; they are gathered into blocks of a fixed size before they
// are written, which saves system calls while memory stays the same for any file size.
constexpr qsizetype blockBytes = 128 * 1024;

std::filesystem::path toPath(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

FileReplacementSink::FileReplacementSink(QString targetPath, const std::function<void()>& onResponseBegun)
    : target(std::move(targetPath)), staged(target + QStringLiteral(".quendix-update")),
      onResponseBegun(onResponseBegun) {}

FileReplacementSink::~FileReplacementSink() {
    if (!committed)
        discard();
}

bool FileReplacementSink::begin() {
    onResponseBegun();
    block.reserve(blockBytes);
    // Read access too, so that the staged content can be mapped for a check.
    created = staged.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered);
    return created;
}

bool FileReplacementSink::write(QByteArrayView piece) {
    block.append(piece);
    return block.size() + static_cast<qsizetype>(HttpsClient::maxPieceBytes) <= blockBytes || writeBlock();
}

std::optional<QByteArrayView> FileReplacementSink::stagedContent() {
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

bool FileReplacementSink::commit() {
    if (!staged.isOpen() || !writeBlock())
        return false;
    staged.close();  // also ends every mapping, which must not outlive the rename
    if (staged.error() != QFileDevice::NoError)
        return false;
    std::error_code error;
    std::filesystem::rename(toPath(staged.fileName()), toPath(target), error);
    committed = !error;
    return committed;
}

bool FileReplacementSink::writeBlock() {
    const bool written = staged.write(block) == block.size();
    block.resize(0);  // keeps the capacity
    return written;
}

void FileReplacementSink::discard() {
    staged.close();
    if (created)
        staged.remove();
}

}  // namespace quendix
