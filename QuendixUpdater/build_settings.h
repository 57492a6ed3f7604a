#pragma once
// Release settings fixed when the updater is built (CMake cache variables
// QUENDIX_RELEASE_BASE_URL, QUENDIX_RELEASE_CA_FILE and QUENDIX_RELEASE_MAX_FILE_BYTES);
// nothing is read at run time.

#include "https_client.h"

#include <QString>

namespace quendix {

QString defaultReleaseBaseUrl();

// The build's CA file, if one was set, and its file cap, with the default time limits.
HttpsSettings defaultHttpsSettings();

}  // namespace quendix
