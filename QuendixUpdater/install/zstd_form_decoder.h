#pragma once
// Decodes a cheaper form of a release file, one zstd frame (libzstd), in place into the room
// a sink gives for the whole file, handing each decoded piece on as it lands. The frame comes
// from the release server: it is read only after its signature or listed digest held, and
// even then the decoder is bounded. The frame must declare its content size, which must be
// the expected one; its window may need at most 2^27 bytes (128 MiB); nothing may follow it;
// it may not produce more than it declared.

#include <QuendixUpdater/transport/https_client.h>

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace quendix {

inline constexpr int zstdFormWindowLogMax = 27;

// Decodes the frame in the file `framePath` into `sink`, which begins once and must give room
// for `contentSize` bytes. `prefix`, when not empty, is the content the frame was made
// against (a patch's base, libzstd's prefix), read where it lies. No value when exactly
// `contentSize` bytes were decoded and the sink took them all; else why not, for the error
// log.
[[nodiscard]] std::optional<QString> decodeZstdForm(const QString& framePath, QByteArrayView prefix,
                                                    std::uint64_t contentSize, BodySink& sink);

}  // namespace quendix
