#pragma once
// Passes a body on to another sink and feeds every piece to a ContentVerifier on its way, so
// a prehashed signature is checked without a second pass over the content.

#include <QuendixUpdater/trust/content_verifier.h>
#include <QuendixUpdater/transport/https_client.h>

namespace quendix {

class VerifyingSink final : public BodySink {
public:
    VerifyingSink(BodySink& target, ContentVerifier& verifier) : target(target), verifier(verifier)
    {
    }

    bool begin() override
    {
        verifier.restart();
        return target.begin();
    }
    bool write(QByteArrayView piece) override
    {
        verifier.update(piece);
        return target.write(piece);
    }
    std::optional<std::span<char>> roomFor(std::uint64_t size) override
    {
        return target.roomFor(size);
    }

private:
    BodySink& target;
    ContentVerifier& verifier;
};

}  // namespace quendix
