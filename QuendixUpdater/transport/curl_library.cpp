#include <QuendixUpdater/transport/curl_library.h>

#include <QLibrary>

#include <optional>

namespace quendix {

namespace {

template <typename Function>
bool resolve(QLibrary& library, const char* symbol, Function& function)
{
    function = reinterpret_cast<Function>(library.resolve(symbol));
    return function != nullptr;
}

// The names libcurl ships under: "libcurl.so.4" on Linux, "libcurl.4.dylib" on macOS, and
// the Windows builds' DLL names (vcpkg, curl.se for 64 bits, MSYS2).
bool openLibcurl(QLibrary& library)
{
    library.setFileNameAndVersion(QStringLiteral("curl"), 4);
    if (library.load())
        return true;
    for (const char* name : {"libcurl", "libcurl-x64", "libcurl-4"}) {
        library.setFileName(QString::fromLatin1(name));
        if (library.load())
            return true;
    }
    return false;
}

std::optional<CurlLibrary> loadCurl()
{
    // Never unloaded: libcurl keeps global state that its cleanup would have to end first.
    static QLibrary library;
    CurlLibrary curl{};
    decltype(&curl_global_init) globalInit = nullptr;
    const bool complete =
        openLibcurl(library) && resolve(library, "curl_global_init", globalInit) &&
        resolve(library, "curl_easy_init", curl.easyInit) &&
        resolve(library, "curl_easy_setopt", curl.easySetopt) &&
        resolve(library, "curl_easy_perform", curl.easyPerform) &&
        resolve(library, "curl_easy_getinfo", curl.easyGetinfo) &&
        resolve(library, "curl_easy_cleanup", curl.easyCleanup) &&
        resolve(library, "curl_url", curl.url) && resolve(library, "curl_url_set", curl.urlSet) &&
        resolve(library, "curl_url_get", curl.urlGet) &&
        resolve(library, "curl_url_cleanup", curl.urlCleanup) &&
        resolve(library, "curl_free", curl.free);
    if (!complete || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        return std::nullopt;
    return curl;
}

}  // namespace

const CurlLibrary* curlLibrary()
{
    static const std::optional<CurlLibrary> loaded = loadCurl();
    return loaded ? &*loaded : nullptr;
}

}  // namespace quendix
