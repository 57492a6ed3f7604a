/*
 * Turns a key line into its raw bytes, checks the algorithm prefix and splits off key id and key,
 * initialising libsodium on the way.
 */
#include <QuendixUpdater/trust/minisign_key.h>

#include <QByteArray>
#include <QString>

#include <sodium.h>

#include <algorithm>

namespace quendix {

namespace {

constexpr char ed25519Algorithm[2] = {'E', 'd'};

}  // namespace

bool initialiseSodium()
{
    // The static makes concurrent first callers wait for one sodium_init(), which returns 1, not
    // an error, if already initialised.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool decodeBase64Exactly(QByteArrayView text, std::uint8_t* out, std::size_t size)
{
    if (!initialiseSodium())
        return false;
    std::size_t decoded = 0;
    const char* end = nullptr;
    const int result =
        sodium_base642bin(out, size, text.data(), static_cast<std::size_t>(text.size()), nullptr,
                          &decoded, &end, sodium_base64_VARIANT_ORIGINAL);
    // Decoding can succeed yet stop early at a foreign character, so count and end are both
    // compared: 39 bytes for a size of 42 fail.
    return result == 0 && decoded == size && end == text.data() + text.size();
}

std::optional<MinisignPublicKey> MinisignPublicKey::parse(QStringView line)
{
    // algorithm (2) | key id (8) | public key (32)
    std::array<std::uint8_t, 42> raw{};
    const QByteArray text = line.trimmed().toLatin1();
    // 42 bytes are exactly 56 base64 characters without padding.
    if (!decodeBase64Exactly(text, raw.data(), raw.size()))
        return std::nullopt;
    if (raw[0] != ed25519Algorithm[0] || raw[1] != ed25519Algorithm[1])
        return std::nullopt;
    MinisignPublicKey key;
    std::copy(raw.begin() + 2, raw.begin() + 10, key.keyId.begin());
    std::copy(raw.begin() + 10, raw.end(), key.key.begin());
    return key;
}

}  // namespace quendix
