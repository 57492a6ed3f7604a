#pragma once
// A minisign public key: the base64 line that `minisign -G` writes as the second line of its
// ".pub" file, holding "Ed", an 8-byte key id and a 32-byte Ed25519 public key.

#include <QByteArrayView>
#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quendix {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> keyId{};
    std::array<std::uint8_t, 32> key{};

    // No value unless `line` (blanks around it allowed) is exactly such a key.
    static std::optional<MinisignPublicKey> parse(QStringView line);
};

// libsodium must be initialised before its first use; safe from any thread, any number of times.
bool initialiseSodium();

// Strict standard base64 into exactly `size` bytes; false on any other text or length.
bool decodeBase64Exactly(QByteArrayView text, std::uint8_t* out, std::size_t size);

}  // namespace quendix
