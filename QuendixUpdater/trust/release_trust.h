#pragma once
// Which release files the updater believes. Without a key (the default), whatever the HTTPS
// server sends; with one, only files whose minisign signature under that key names their
// repository path.

#include <QuendixUpdater/trust/minisign_key.h>

#include <QStringView>

#include <optional>

namespace quendix {

struct ReleaseTrust {
    bool signaturesRequired = false;
    // When signatures are required but this is empty (a key that does not parse), every file
    // is refused: a broken key must not fall back to unsigned releases.
    std::optional<MinisignPublicKey> key;

    // Empty text: no signatures; otherwise the base64 line of a minisign ".pub" file.
    static ReleaseTrust fromPublicKeyText(QStringView publicKey);
};

}  // namespace quendix
