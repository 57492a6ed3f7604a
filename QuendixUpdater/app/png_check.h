#pragma once
// Whether bytes hold a whole PNG file, checked before the image decoder sees them: the
// decoder's library reports a damaged file on standard error, which is the error log.

#include <QByteArrayView>

namespace quendix {

// True when the bytes begin with the PNG signature.
bool looksLikePng(QByteArrayView bytes);

// True when, after the signature, the bytes are a chain of chunks whose checksums hold,
// ending with IEND and nothing after it.
bool isCompletePng(QByteArrayView bytes);

}  // namespace quendix
