#pragma once
// libcurl, loaded on the first request instead of at program start: its TLS stack and the two
// dozen libraries behind it would otherwise nearly double the time until the window is shown,
// and the first request runs on the worker thread anyway.

#include <curl/curl.h>

namespace quendix {

struct CurlLibrary {
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_setopt) easySetopt;
    decltype(&curl_easy_perform) easyPerform;
    decltype(&curl_easy_getinfo) easyGetinfo;
    decltype(&curl_easy_cleanup) easyCleanup;
    decltype(&curl_url) url;
    decltype(&curl_url_set) urlSet;
    decltype(&curl_url_get) urlGet;
    decltype(&curl_url_cleanup) urlCleanup;
    decltype(&curl_free) free;
};

// Loaded and globally initialised by the first call, from any thread; nullptr when libcurl
// cannot be loaded, lacks one of these functions or fails to initialise. It stays loaded
// until the process ends.
const CurlLibrary* curlLibrary();

}  // namespace quendix
