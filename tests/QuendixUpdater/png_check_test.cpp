/*
 * Builds a small PNG in memory, damages it in different ways and checks both the quick look at its
 * start and the check of the whole file.
 */
#include <QuendixUpdater/app/png_check.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

namespace quendix {
namespace {

QByteArray smallPng()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QByteArray withByteFlipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

TEST(PngCheck, AcceptsOnlyAWholeChainOfChunksEndingWithIend)
{
    const QByteArray png = smallPng();
    ASSERT_TRUE(png.endsWith(QByteArray::fromHex("0000000049454e44ae426082")));  // IEND
    // IEND takes 12 bytes, so chopping 12 removes exactly that chunk. The four bytes before it are
    // the previous chunk's CRC, so the byte 20 from the end is chunk data, and flipping it makes
    // that CRC wrong. The first 8 bytes alone are enough for looksLikePng.
    const struct {
        const char* description;
        QByteArray bytes;
        bool looksLikePng;
        bool complete;
    } cases[] = {
        {"as written", png, true, true},
        {"cut inside the last chunk", png.chopped(1), true, false},
        {"cut before IEND", png.chopped(12), true, false},
        {"cut inside the image data", png.chopped(20), true, false},
        {"the signature only", png.first(8), true, false},
        {"a byte of the image data changed", withByteFlipped(png, png.size() - 20), true, false},
        {"bytes after IEND", png + "x", true, false},
        {"no PNG", "not an image", false, false},
        {"empty", QByteArray(), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(looksLikePng(c.bytes), c.looksLikePng) << c.description;
        EXPECT_EQ(isCompletePng(c.bytes), c.complete) << c.description;
    }
}

}  // namespace
}  // namespace quendix
