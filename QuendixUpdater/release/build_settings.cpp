#include <QuendixUpdater/release/build_settings.h>

namespace quendix {

namespace {

// The CA file named by the build, byte for byte and closed by a zero; only the zero when the
// build named none.
constexpr unsigned char builtInCaCertificates[] = {
#include "release_ca_bytes.inc"
    0};

}  // namespace

QString defaultReleaseBaseUrl()
{
    return QStringLiteral(QUENDIX_RELEASE_BASE_URL);
}

HttpsSettings defaultHttpsSettings()
{
    HttpsSettings settings;
    settings.maxFileBytes = QUENDIX_RELEASE_MAX_FILE_BYTES;
    settings.caCertificates = QByteArray(reinterpret_cast<const char*>(builtInCaCertificates),
                                         static_cast<qsizetype>(sizeof builtInCaCertificates - 1));
    return settings;
}

ReleaseTrust defaultReleaseTrust()
{
    return ReleaseTrust::fromPublicKeyText(QStringLiteral(QUENDIX_RELEASE_PUBLIC_KEY),
                                           QUENDIX_RELEASE_MAX_SIGNED_AGE_DAYS);
}

}  // namespace quendix
