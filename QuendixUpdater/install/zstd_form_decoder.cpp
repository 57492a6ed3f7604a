#include <QuendixUpdater/install/zstd_form_decoder.h>

#include <QByteArray>
#include <QFile>

#include <zstd.h>

#include <memory>

namespace quendix {

namespace {

struct DecoderContextFree {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};
using DecoderContext = std::unique_ptr<ZSTD_DCtx, DecoderContextFree>;

QString zstdFailure(size_t code)
{
    return QStringLiteral("zstd: ") + QString::fromUtf8(ZSTD_getErrorName(code));
}

// The frame's header: its declared content size must be the expected one.
std::optional<QString> headerRefusal(QFile& frame, std::uint64_t contentSize)
{
    // The longest frame header: magic number, descriptor, window, dictionary id, content size.
    QByteArray header(18, Qt::Uninitialized);
    const qint64 read = frame.read(header.data(), header.size());
    if (read <= 0 || !frame.seek(0))
        return QStringLiteral("cannot read the frame");
    const unsigned long long declared = ZSTD_getFrameContentSize(header.constData(), read);
    if (declared == ZSTD_CONTENTSIZE_ERROR)
        return QStringLiteral("no zstd frame");
    if (declared == ZSTD_CONTENTSIZE_UNKNOWN)
        return QStringLiteral("the frame declares no content size");
    if (declared != contentSize)
        return QStringLiteral("the frame declares %1 bytes, not %2").arg(declared).arg(contentSize);
    return std::nullopt;
}

// Hands `bytes` on in pieces no larger than a transfer's.
bool passOn(BodySink& sink, const char* bytes, std::size_t size)
{
    for (std::size_t offset = 0; offset < size; offset += HttpsClient::maxPieceBytes) {
        const std::size_t piece = std::min(HttpsClient::maxPieceBytes, size - offset);
        if (!sink.write(QByteArrayView(bytes + offset, static_cast<qsizetype>(piece))))
            return false;
    }
    return true;
}

}  // namespace

std::optional<QString> decodeZstdForm(const QString& framePath, QByteArrayView prefix,
                                      std::uint64_t contentSize, BodySink& sink)
{
    QFile frame(framePath);
    if (!frame.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot open the frame: ") + frame.errorString();
    if (std::optional<QString> refusal = headerRefusal(frame, contentSize))
        return refusal;
    const DecoderContext context(ZSTD_createDCtx());
    if (!context)
        return QStringLiteral("zstd: out of memory");
    size_t status =
        ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, zstdFormWindowLogMax);
    if (!ZSTD_isError(status) && !prefix.isEmpty())
        status = ZSTD_DCtx_refPrefix(context.get(), prefix.data(), prefix.size());
    if (ZSTD_isError(status))
        return zstdFailure(status);
    if (!sink.begin())
        return QStringLiteral("the decoded file cannot be written");

    QByteArray input(static_cast<qsizetype>(ZSTD_DStreamInSize()), Qt::Uninitialized);
    QByteArray output(static_cast<qsizetype>(ZSTD_DStreamOutSize()), Qt::Uninitialized);
    std::uint64_t decoded = 0;
    size_t hint = 1;  // 0 once the frame is complete
    while (hint != 0) {
        const qint64 read = frame.read(input.data(), input.size());
        if (read < 0)
            return QStringLiteral("cannot read the frame: ") + frame.errorString();
        if (read == 0)
            return QStringLiteral("the frame is truncated");
        ZSTD_inBuffer in{input.constData(), static_cast<size_t>(read), 0};
        while (in.pos < in.size || hint != 0) {
            ZSTD_outBuffer out{output.data(), static_cast<size_t>(output.size()), 0};
            hint = ZSTD_decompressStream(context.get(), &out, &in);
            if (ZSTD_isError(hint))
                return zstdFailure(hint);
            decoded += out.pos;
            if (decoded > contentSize)
                return QStringLiteral("the frame decodes to more than it declares");
            if (!passOn(sink, output.constData(), out.pos))
                return QStringLiteral("the decoded file cannot be written");
            if (hint == 0 && in.pos < in.size)
                return QStringLiteral("bytes follow the frame");
            // More input needed: the decoder has taken all of this piece.
            if (in.pos == in.size && out.pos < out.size)
                break;
        }
    }
    if (!frame.atEnd())
        return QStringLiteral("bytes follow the frame");
    if (decoded != contentSize)
        return QStringLiteral("the frame decodes to %1 bytes, not %2")
            .arg(decoded)
            .arg(contentSize);
    return std::nullopt;
}

}  // namespace quendix
