#pragma once
// Checks that content matches a signature whose trusted comment was already accepted. The
// prehashed form is hashed piece by piece as the content arrives; the legacy form is checked
// over the complete content at the end.

#include <QuendixUpdater/trust/minisign_key.h>
#include <QuendixUpdater/trust/minisign_signature.h>

#include <QByteArrayView>

#include <sodium.h>

namespace quendix {

class ContentVerifier {
public:
    ContentVerifier(const MinisignPublicKey& key, const MinisignSignature& signature);

    // Forgets every piece so far: the content is fed again from its first byte.
    void restart();
    // The next piece of the content, in order.
    void update(QByteArrayView piece);
    // True when holds() needs the complete content (legacy form); otherwise it ignores it.
    [[nodiscard]] bool needsWholeContent() const;
    // Once, after the last piece: whether the signature holds for the content.
    [[nodiscard]] bool holds(QByteArrayView wholeContent = {});

private:
    MinisignPublicKey key;
    MinisignSignature signature;
    crypto_generichash_state hashState{};
};

}  // namespace quendix
