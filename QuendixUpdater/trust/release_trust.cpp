/*
 * Turns key text into trust settings: blank text requires no signatures, other text does.
 */
#include <QuendixUpdater/trust/release_trust.h>

namespace quendix {

ReleaseTrust ReleaseTrust::fromPublicKeyText(QStringView publicKey, int maxSignedAgeDays)
{
    if (publicKey.trimmed().isEmpty())
        return {};
    return {true, MinisignPublicKey::parse(publicKey), maxSignedAgeDays};
}

}  // namespace quendix
