#include <QuendixUpdater/install/zstd_form_decoder.h>

#include <QByteArray>
#include <QFile>

// The stable output buffer and the frame header's fields are among libzstd's experimental
// interfaces (since 1.4.5).
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <memory>
#include <span>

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

// The frame's header: its declared content size must be the expected one, its window within
// the cap. The window is checked here since libzstd checks it only where it would allocate
// one, and it decodes a frame that arrives whole into an output buffer as large as the
// content in one pass, window unchecked.
std::optional<QString> headerRefusal(QFile& frame, std::uint64_t contentSize)
{
    QByteArray header(ZSTD_FRAMEHEADERSIZE_MAX, Qt::Uninitialized);
    const qint64 read = frame.read(header.data(), header.size());
    if (read <= 0 || !frame.seek(0))
        return QStringLiteral("cannot read the frame");
    ZSTD_frameHeader fields{};
    if (ZSTD_getFrameHeader(&fields, header.constData(), static_cast<size_t>(read)) != 0 ||
        fields.frameType != ZSTD_frame)
        return QStringLiteral("no zstd frame");
    if (fields.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN)
        return QStringLiteral("the frame declares no content size");
    if (fields.frameContentSize != contentSize)
        return QStringLiteral("the frame declares %1 bytes, not %2")
            .arg(fields.frameContentSize)
            .arg(contentSize);
    if (fields.windowSize > (1ULL << zstdFormWindowLogMax))
        return QStringLiteral("zstd: ") +
               QString::fromUtf8(ZSTD_getErrorString(ZSTD_error_frameParameter_windowTooLarge));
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

// The output goes straight into the sink's room, which libzstd then takes as its window
// (stable output buffer): for a patch that window spans the whole executable, and libzstd's
// own would be an anonymous copy of it. The room is exactly the declared size, so the frame
// cannot produce more than that.
std::optional<QString> configured(ZSTD_DCtx* context, QByteArrayView prefix)
{
    size_t status = ZSTD_DCtx_setParameter(context, ZSTD_d_stableOutBuffer, 1);
    if (!ZSTD_isError(status) && !prefix.isEmpty())
        status = ZSTD_DCtx_refPrefix(context, prefix.data(), prefix.size());
    if (ZSTD_isError(status))
        return zstdFailure(status);
    return std::nullopt;
}

// Decodes the frame into `room`, handing each decoded piece to `sink` as it lands there.
std::optional<QString> decodeInto(QFile& frame, ZSTD_DCtx* context, std::span<char> room,
                                  BodySink& sink)
{
    QByteArray input(static_cast<qsizetype>(ZSTD_DStreamInSize()), Qt::Uninitialized);
    ZSTD_outBuffer out{room.data(), room.size(), 0};
    size_t hint = 1;  // 0 once the frame is complete
    while (hint != 0) {
        const qint64 read = frame.read(input.data(), input.size());
        if (read < 0)
            return QStringLiteral("cannot read the frame: ") + frame.errorString();
        if (read == 0)
            return QStringLiteral("the frame is truncated");
        ZSTD_inBuffer in{input.constData(), static_cast<size_t>(read), 0};
        // libzstd takes the whole piece unless the frame ends in it or fails.
        while (in.pos < in.size && hint != 0) {
            const size_t landed = out.pos;
            hint = ZSTD_decompressStream(context, &out, &in);
            if (ZSTD_isError(hint))
                return zstdFailure(hint);
            if (!passOn(sink, room.data() + landed, out.pos - landed))
                return QStringLiteral("the decoded file cannot be written");
        }
        if (in.pos < in.size)
            return QStringLiteral("bytes follow the frame");
    }
    if (!frame.atEnd())
        return QStringLiteral("bytes follow the frame");
    if (out.pos != out.size)
        return QStringLiteral("the frame decodes to %1 bytes, not %2").arg(out.pos).arg(out.size);
    return std::nullopt;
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
    if (std::optional<QString> failure = configured(context.get(), prefix))
        return failure;
    if (!sink.begin())
        return QStringLiteral("the decoded file cannot be written");
    const std::optional<std::span<char>> room = sink.roomFor(contentSize);
    if (!room)
        return QStringLiteral("the decoded file cannot be written");
    return decodeInto(frame, context.get(), *room, sink);
}

}  // namespace quendix
