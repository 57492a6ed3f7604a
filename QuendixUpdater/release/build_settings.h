#pragma once
// Release settings fixed when the updater is built (CMake cache variables
// QUENDIX_RELEASE_BASE_URL, QUENDIX_RELEASE_CA_FILE, QUENDIX_RELEASE_MAX_FILE_BYTES,
// QUENDIX_RELEASE_PUBLIC_KEY and QUENDIX_RELEASE_MAX_SIGNED_AGE_DAYS);
// nothing is read at run time: the CA file's certificates are built in.

#include <QuendixUpdater/transport/https_client.h>
#include <QuendixUpdater/trust/release_trust.h>

#include <QString>

namespace quendix {

QString defaultReleaseBaseUrl();

// The built-in CA certificates, if the build named a CA file, and its file cap, with the
// default time limits.
HttpsSettings defaultHttpsSettings();

// Signatures under the build's public key, or none when the build has no key; the age after
// which a signed config/version is warned about.
ReleaseTrust defaultReleaseTrust();

}  // namespace quendix
