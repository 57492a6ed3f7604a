#include <QuendixUpdater/app/png_check.h>

#include <array>
#include <cstdint>

namespace quendix {

namespace {

constexpr QByteArrayView pngSignature("\x89PNG\r\n\x1a\n", 8);
// Each chunk: 4 bytes length, 4 bytes type, the data, 4 bytes CRC of type and data.
constexpr qsizetype lengthSize = 4;
constexpr qsizetype typeSize = 4;
constexpr qsizetype crcSize = 4;
// A chunk length is a 31-bit number: the PNG format keeps the top bit clear.
constexpr std::uint32_t longestChunk = 0x7FFFFFFF;

std::uint32_t bigEndian(QByteArrayView bytes, qsizetype at)
{
    std::uint32_t value = 0;
    for (qsizetype i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The CRC-32 that PNG chunks carry (polynomial 0xEDB88320, reflected), as zlib computes it.
std::uint32_t crc32(QByteArrayView bytes)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace

bool looksLikePng(QByteArrayView bytes)
{
    return bytes.startsWith(pngSignature);
}

bool isCompletePng(QByteArrayView bytes)
{
    if (!looksLikePng(bytes))
        return false;
    qsizetype at = pngSignature.size();
    while (bytes.size() - at >= lengthSize + typeSize + crcSize) {
        const std::uint32_t length = bigEndian(bytes, at);
        if (length > longestChunk ||
            bytes.size() - at - lengthSize - typeSize - crcSize < static_cast<qsizetype>(length))
            return false;
        const QByteArrayView typeAndData = bytes.sliced(at + lengthSize, typeSize + length);
        if (crc32(typeAndData) != bigEndian(bytes, at + lengthSize + typeSize + length))
            return false;
        at += lengthSize + typeSize + length + crcSize;
        if (typeAndData.first(typeSize) == QByteArrayView("IEND"))
            return at == bytes.size();
    }
    return false;
}

}  // namespace quendix
