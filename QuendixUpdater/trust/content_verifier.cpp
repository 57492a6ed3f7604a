/*
 * Runs content through a BLAKE2b state and verifies the Ed25519 signature over the resulting
 * 64-byte hash, or directly over the whole content for the legacy form, where update() leaves the
 * state untouched.
 */
#include <QuendixUpdater/trust/content_verifier.h>

#include <array>

namespace quendix {

namespace {

// minisign's prehash: unkeyed BLAKE2b with a 64-byte output.
constexpr std::size_t prehashBytes = crypto_generichash_BYTES_MAX;
static_assert(prehashBytes == 64);

const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

}  // namespace

ContentVerifier::ContentVerifier(const MinisignPublicKey& key, const MinisignSignature& signature)
    : key(key), signature(signature)
{
    restart();
}

void ContentVerifier::restart()
{
    // The null key of length 0 makes the hash unkeyed; the output length set here must equal the
    // one holds() finalises with.
    if (initialiseSodium())
        crypto_generichash_init(&hashState, nullptr, 0, prehashBytes);
}

void ContentVerifier::update(QByteArrayView piece)
{
    if (!needsWholeContent())
        crypto_generichash_update(&hashState, bytes(piece),
                                  static_cast<unsigned long long>(piece.size()));
}

bool ContentVerifier::needsWholeContent() const
{
    return signature.form == MinisignSignature::Form::Legacy;
}

bool ContentVerifier::holds(QByteArrayView wholeContent)
{
    // restart() set up no hash state if libsodium failed to initialise, so the signature counts as
    // not holding.
    if (!initialiseSodium())
        return false;
    if (needsWholeContent())
        return crypto_sign_verify_detached(signature.signature.data(), bytes(wholeContent),
                                           static_cast<unsigned long long>(wholeContent.size()),
                                           key.key.data()) == 0;
    std::array<unsigned char, prehashBytes> hash{};
    // Finalising uses up the state, so restart() must run before more content is hashed.
    crypto_generichash_final(&hashState, hash.data(), hash.size());
    return crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(),
                                       key.key.data()) == 0;
}

}  // namespace quendix
