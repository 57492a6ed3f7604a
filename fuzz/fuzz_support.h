#pragma once
// Shared by the fuzz targets: the input turned into text the way the programs turn their
// input into text, and property checks that end the run like a sanitizer finding, so that
// libFuzzer keeps the input as a reproducer.

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quendix::fuzz {

[[noreturn]] inline void propertyFailed(const char* what)
{
    std::fprintf(stderr, "==quendix-fuzz== property violated: %s\n", what);
    std::abort();
}

inline void require(bool holds, const char* what)
{
    if (!holds)
        propertyFailed(what);
}

inline QByteArrayView inputBytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A response body as HttpsClient::getText decodes it when the server declares no charset.
inline QString responseBodyText(const std::uint8_t* data, std::size_t size)
{
    QStringDecoder decoder(QStringConverter::Utf8);
    return decoder.decode(inputBytes(data, size));
}

// A local file as readTextFile reads it.
inline QString localFileText(const std::uint8_t* data, std::size_t size)
{
    return QString::fromUtf8(inputBytes(data, size));
}

// The same double, -0.0 told from 0.0; any NaN equals any NaN, since no text keeps a NaN's
// sign or payload.
inline bool sameNumber(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace quendix::fuzz
