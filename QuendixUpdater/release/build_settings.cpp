#include <QuendixUpdater/release/build_settings.h>

#include <string_view>

namespace quendix {

QString defaultReleaseBaseUrl()
{
    return QStringLiteral(QUENDIX_RELEASE_BASE_URL);
}

HttpsSettings defaultHttpsSettings()
{
    HttpsSettings settings;
    settings.maxFileBytes = QUENDIX_RELEASE_MAX_FILE_BYTES;
    constexpr std::u8string_view caFile = QUENDIX_RELEASE_CA_FILE;
    if (!caFile.empty())
        settings.caFile = std::filesystem::path(caFile);
    return settings;
}

ReleaseTrust defaultReleaseTrust()
{
    return ReleaseTrust::fromPublicKeyText(QStringLiteral(QUENDIX_RELEASE_PUBLIC_KEY),
                                           QUENDIX_RELEASE_MAX_SIGNED_AGE_DAYS);
}

}  // namespace quendix
