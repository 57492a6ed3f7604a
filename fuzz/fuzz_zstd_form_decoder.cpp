// The decoder of an executable's compressed file or patch, fed a prefix (the installed
// executable a patch starts from; none for a compressed file) and a frame as the update run
// stages it, checked against libzstd's one-shot decoder.
//
// Input: a 4-byte little-endian prefix length, the prefix, then the frame (whatever follows).
// The expected size is the frame's declared one as long as it is within the cap, as a
// release's description would list it; a larger or unknown one is expected as the cap, which
// the decoder must refuse.
//
// Seeds: slices of the two executables in bench/data/gallery-pair taken at one offset (64 KiB
// and 8 KiB), the newer made a patch from the older with `zstd -19 --check --patch-from` as
// tools/make-patches.sh does; one of them with its header rewritten to carry a window
// descriptor, and that window widened past the limit; 16 KiB of the newer as a compressed file
// without prefix, truncated and with a byte after it; zeros of exactly the cap and of twice
// it. libzstd is not instrumented, so the seeds, not coverage, lead the fuzzer to each
// refusal.

#include "fuzz_support.h"

#include <QuendixUpdater/install/zstd_form_decoder.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

using namespace quendix;
using quendix::fuzz::require;

namespace {

// The decoded file's cap here: the updater's is the release file cap (gigabytes), which no
// input of a fuzzer needs to reach the same refusals.
constexpr std::uint64_t maxContentBytes = 1 << 20;
constexpr std::size_t lengthBytes = 4;

// Gives the whole room at once, as the staged executable does, and checks that the decoder
// hands on every piece where it landed, in order.
class RoomSink final : public BodySink {
public:
    bool begin() override
    {
        require(begun == 0 && !room, "the sink begins once, before its room is asked for");
        ++begun;
        return true;
    }
    bool write(QByteArrayView piece) override
    {
        require(room.has_value(), "pieces come after the room was given");
        require(piece.size() > 0 &&
                    static_cast<std::size_t>(piece.size()) <= HttpsClient::maxPieceBytes,
                "a piece is no larger than a transfer's");
        require(handedOn + static_cast<std::size_t>(piece.size()) <= room->size() &&
                    piece.data() == room->data() + handedOn,
                "each piece is the room at the next offset");
        handedOn += static_cast<std::size_t>(piece.size());
        return true;
    }
    std::optional<std::span<char>> roomFor(std::uint64_t size) override
    {
        require(begun == 1 && !room, "the room is asked for once, right after begin");
        require(size <= maxContentBytes, "no room beyond the expected size is asked for");
        bytes.assign(static_cast<std::size_t>(size), '\0');
        return room.emplace(bytes.data(), bytes.size());
    }

    std::vector<char> bytes;
    std::size_t handedOn = 0;

private:
    int begun = 0;
    std::optional<std::span<char>> room;
};

struct DecoderContextFree {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// libzstd's own reading of a frame the decoder must accept: one whole frame, its declared
// size within the cap and the expected one, its window within the decoder's limit, decoded in
// one call. No value where the decoder must refuse.
std::optional<std::vector<char>> oneShot(const std::vector<char>& prefix, const char* frame,
                                         std::size_t frameSize)
{
    ZSTD_frameHeader header{};
    if (ZSTD_getFrameHeader(&header, frame, frameSize) != 0 || header.frameType != ZSTD_frame ||
        header.frameContentSize > maxContentBytes ||
        header.windowSize > (1ULL << zstdFormWindowLogMax) ||
        ZSTD_findFrameCompressedSize(frame, frameSize) != frameSize)
        return std::nullopt;
    const std::unique_ptr<ZSTD_DCtx, DecoderContextFree> context(ZSTD_createDCtx());
    require(context != nullptr, "libzstd has a context");
    if (!prefix.empty() &&
        ZSTD_isError(ZSTD_DCtx_refPrefix(context.get(), prefix.data(), prefix.size())))
        return std::nullopt;
    std::vector<char> content(static_cast<std::size_t>(header.frameContentSize));
    const size_t decoded =
        ZSTD_decompressDCtx(context.get(), content.data(), content.size(), frame, frameSize);
    if (ZSTD_isError(decoded) || decoded != content.size())
        return std::nullopt;
    return content;
}

// The staged frame file, one per process, written anew for every input and removed when the
// process ends normally.
struct StagedFrame {
    QString path = QDir::temp().filePath(
        QStringLiteral("quendix-fuzz-form-%1.zst").arg(QCoreApplication::applicationPid()));
    ~StagedFrame() { QFile::remove(path); }
};

const QString& framePath()
{
    static const StagedFrame staged;
    return staged.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < lengthBytes)
        return 0;
    std::uint32_t declaredPrefix = 0;
    for (std::size_t i = 0; i < lengthBytes; ++i)
        declaredPrefix |= std::uint32_t{data[i]} << (8 * i);
    const std::size_t rest = size - lengthBytes;
    const std::size_t prefixSize = std::min<std::size_t>(declaredPrefix, rest);
    // A buffer of its own, so that reading past the prefix is a finding, not the frame's bytes.
    const std::vector<char> prefix(data + lengthBytes, data + lengthBytes + prefixSize);
    const char* frame = reinterpret_cast<const char*>(data) + lengthBytes + prefixSize;
    const std::size_t frameSize = rest - prefixSize;

    QFile staged(framePath());
    require(
        staged.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
            staged.write(frame, static_cast<qint64>(frameSize)) == static_cast<qint64>(frameSize),
        "the frame file can be written");
    staged.close();

    const unsigned long long declared = ZSTD_getFrameContentSize(frame, frameSize);
    const std::uint64_t expected = declared <= maxContentBytes ? declared : maxContentBytes;

    RoomSink sink;
    const std::optional<QString> failure = decodeZstdForm(
        framePath(), QByteArrayView(prefix.data(), static_cast<qsizetype>(prefix.size())), expected,
        sink);
    const std::optional<std::vector<char>> reference = oneShot(prefix, frame, frameSize);

    require(!failure == reference.has_value(),
            "the decoder accepts exactly the frames that libzstd decodes within the limits");
    if (failure) {
        require(!failure->isEmpty() && !failure->contains(u'\n'), "a refusal is one line");
        return 0;
    }
    require(sink.handedOn == expected, "every decoded byte is handed on");
    require(sink.bytes == *reference, "the decoder's bytes are libzstd's");
    return 0;
}
