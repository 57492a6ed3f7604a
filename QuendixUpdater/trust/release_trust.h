#pragma once
// Which release files the updater believes. Without a key (the default), whatever the HTTPS
// server sends; with one, only files whose minisign signature under that key names their
// repository path and, for every file but config/version, the release being installed.

#include <QuendixUpdater/trust/minisign_key.h>

#include <QStringView>

#include <optional>

namespace quendix {

inline constexpr int defaultMaxSignedAgeDays = 180;

struct ReleaseTrust {
    bool signaturesRequired = false;
    // When signatures are required but this is empty (a key that does not parse), every file
    // is refused: a broken key must not fall back to unsigned releases.
    std::optional<MinisignPublicKey> key;
    // A signed config/version older than this is warned about: a server that keeps sending
    // an old, genuinely signed one would otherwise hold back every newer release unseen.
    int maxSignedAgeDays = defaultMaxSignedAgeDays;

    // Empty text: no signatures; otherwise the base64 line of a minisign ".pub" file.
    static ReleaseTrust fromPublicKeyText(QStringView publicKey,
                                          int maxSignedAgeDays = defaultMaxSignedAgeDays);
};

}  // namespace quendix
