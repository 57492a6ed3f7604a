/*
 * Builds the compressed and patch forms of an executable and the description lines that announce
 * them. A frame from zstdFrame() goes into compressedLine() or patchLine(), which state its size
 * and SHA-256; a patch line adds the hash of the base, which must be the content given to
 * zstdFrame() as prefix.
 */
#include "release_forms.h"

#include <QCryptographicHash>

#include <zstd.h>

#include <memory>

namespace quendix::testing {

QByteArray zstdFrame(const QByteArray& content, const QByteArray& prefix, int level)
{
    const std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> context(ZSTD_createCCtx(),
                                                                     ZSTD_freeCCtx);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, 1);
    // The prefix is only referenced and holds for the next frame alone, so it must outlive the
    // compression, and unpacking needs the same bytes.
    if (!prefix.isEmpty())
        ZSTD_CCtx_refPrefix(context.get(), prefix.constData(), prefix.size());
    // Room for the worst case, so the compression cannot fail for lack of space; any other error
    // yields an empty array.
    QByteArray frame(static_cast<qsizetype>(ZSTD_compressBound(content.size())), Qt::Uninitialized);
    const size_t size = ZSTD_compress2(context.get(), frame.data(), frame.size(),
                                       content.constData(), content.size());
    if (ZSTD_isError(size))
        return {};
    frame.resize(static_cast<qsizetype>(size));
    return frame;
}

QString sha256Hex(const QByteArray& content)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

QByteArray targetLine(const QByteArray& executable)
{
    return QStringLiteral("target %1 %2\n")
        .arg(executable.size())
        .arg(sha256Hex(executable))
        .toUtf8();
}

QByteArray compressedLine(const QString& path, const QByteArray& frame)
{
    return QStringLiteral("compressed %1 %2 %3\n")
        .arg(path)
        .arg(frame.size())
        .arg(sha256Hex(frame))
        .toUtf8();
}

QByteArray patchLine(const QString& path, const QByteArray& frame, const QByteArray& base)
{
    return QStringLiteral("patch %1 %2 %3 %4\n")
        .arg(path)
        .arg(frame.size())
        .arg(sha256Hex(frame), sha256Hex(base))
        .toUtf8();
}

QByteArray nearbyExecutable(const QByteArray& base)
{
    QByteArray changed = base;
    // Sixteen bytes replace sixteen, so the size and the step stay fixed: 70,000 bytes are changed
    // at 1,000, 11,000 and so on up to 61,000.
    for (qsizetype at = 1000; at < changed.size(); at += changed.size() / 7)
        changed.replace(at, 16, "a changed line  ");
    changed.insert(changed.size() / 2, QByteArray(3000, 'i'));
    return changed;
}

}  // namespace quendix::testing
