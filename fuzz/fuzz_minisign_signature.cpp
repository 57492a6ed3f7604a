// The signature file reader, fed a ".minisig" body as the update run receives it, and the
// checks that follow it under a fixed key whose secret nobody holds.

#include "fuzz_support.h"

#include <QuendixUpdater/trust/minisign_signature.h>

#include <cstddef>
#include <cstdint>

using namespace quendix;
using quendix::fuzz::require;

namespace {

// A real minisign public key whose secret key was thrown away at once: no input can carry a
// signature under it (the seeds are signed with another key).
const MinisignPublicKey fixedKey =
    MinisignPublicKey::parse(u"RWTSJ00Im1AUCYSyQRWyY8KfupMfmiNObDmYl3Axwi7R8HnyFi7lUQM/").value();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<MinisignSignature> signature =
        MinisignSignature::parse(fuzz::inputBytes(data, size));
    if (!signature)
        return 0;
    require(!signature->trustedComment.contains('\n'), "the trusted comment is one line");
    require(!signature->trustedComment.endsWith('\r'),
            "the line end is not part of the trusted comment");
    require(!signature->isVouchedForBy(fixedKey), "no input is vouched for by a key nobody holds");
    const QString comment = QString::fromUtf8(signature->trustedComment);
    if (comment.toUtf8() == signature->trustedComment &&
        comment.startsWith(QStringLiteral("path:")) && !comment.contains(u' ') &&
        !comment.contains(u'\t'))
        require(signature->namesPath(comment.mid(5)),
                "a comment of one path field names that path");
    return 0;
}
