/*
 * Performs one blocking HTTPS GET per call through libcurl and hands the body to a BodySink while
 * it arrives. Both public getters go through runTransfer, which creates a fresh handle and a
 * Transfer that libcurl calls back into. The blank line ending a response's headers decides what
 * follows: a redirect is checked against the first host, a success opens the sink, and a failure
 * status aborts. Body bytes are accepted only once the sink has been opened. A callback aborts
 * through its return value, and the caller then gets an incomplete result.
 */
#include "https_client.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QStringDecoder>

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace quendix {

namespace {

using Clock = std::chrono::steady_clock;

// Large receive buffer for throughput; the sink still gets pieces of maxPieceBytes at most.
constexpr long receiveBufferBytes = 128 * 1024;
// Five redirects in a row are followed; a sixth makes curl_easy_perform fail.
constexpr long maxRedirects = 5;

// The static local runs curl_global_init on the first call alone, and C++ makes concurrent first
// calls wait for it.
void initialiseCurlOnce() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

struct CurlHandleCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleCleanup>;

// libcurl passes one header line at a time, line end included and without a terminating NUL, so
// the length is tested before any byte is read.
bool isBlankHeaderLine(const char* data, std::size_t length) {
    return (length == 2 && data[0] == '\r' && data[1] == '\n') || (length == 1 && data[0] == '\n');
}

struct CurlUrlCleanup {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Host of `reference` read relative to `base` (a Location header may be relative), in lower
// case; empty when either cannot be read.
std::string hostOf(const char* base, const char* reference) {
    // Setting the URL part twice makes libcurl resolve the second value against the first: the
    // reference "/file" keeps the base's host, a full URL brings its own. A null reference yields
    // the host of the base.
    const std::unique_ptr<CURLU, CurlUrlCleanup> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base, 0) != CURLUE_OK ||
        (reference && curl_url_set(url.get(), CURLUPART_URL, reference, 0) != CURLUE_OK))
        return {};
    char* host = nullptr;
    if (curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return {};
    // Host names ignore letter case, so lowering them lets the later comparison be a plain one.
    // The string is libcurl's and is copied before it is freed.
    std::string lowered = QByteArray(host).toLower().toStdString();
    curl_free(host);
    return lowered;
}

// The value of a "Location:" header line, or no value for any other line.
std::optional<QByteArray> locationValue(const char* data, std::size_t length) {
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(length)).trimmed();
    if (!line.toLower().startsWith("location:"))
        return std::nullopt;
    // The prefix "location:" has 9 characters, so "Location: /new" yields "/new".
    return line.mid(9).trimmed();
}

// State of one request, shared with libcurl's callbacks.
class Transfer {
public:
    Transfer(CURL* handle, BodySink& sink, std::chrono::milliseconds stallTimeout,
             const std::atomic<bool>* cancelFlag, std::string requestHost)
        : handle(handle), sink(sink), stallTimeout(stallTimeout), cancelFlag(cancelFlag),
          requestHost(std::move(requestHost)) {}

    [[nodiscard]] bool hasBegun() const { return begun; }

    // No exception may unwind through libcurl: one cancels the request instead.
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) noexcept {
        try {
            return static_cast<Transfer*>(self)->header(data, size * count);
        } catch (...) {
            // Zero differs from the length of the header line, which libcurl treats as an error
            // that ends the transfer.
            return 0;
        }
    }
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) noexcept {
        try {
            return static_cast<Transfer*>(self)->body(data, size * count);
        } catch (...) {
            return 0;
        }
    }
    // libcurl calls this about once a second even while nothing moves, so a cancel request
    // also ends a connection attempt or a stalled transfer.
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
        auto* transfer = static_cast<Transfer*>(self);
        return transfer->cancelled() || transfer->stalled() ? 1 : 0;
    }

    [[nodiscard]] bool cancelled() const { return cancelFlag && cancelFlag->load(); }

private:
    std::size_t header(const char* data, std::size_t length) {
        lastActivity = Clock::now();
        // Header lines after the body has begun are trailers; they must not open the sink a second
        // time.
        if (begun)
            return length;
        if (!isBlankHeaderLine(data, length)) {
            if (std::optional<QByteArray> target = locationValue(data, length))
                location = std::move(*target);
            return length;
        }
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        // Returning the full length lets libcurl follow the redirect itself; 0 stops it before a
        // request goes to the other host.
        if (status >= 300 && status < 400)
            return redirectStaysOnHost() ? length : 0;
        if (status < 200)
            return length;  // interim response
        if (status >= 300)
            return 0;  // the body of a failure is never handed on
        begun = true;
        return sink.begin() ? length : 0;
    }

    std::size_t body(const char* data, std::size_t length) {
        // A 3xx response without a Location passes the header check, so its body, if it has one,
        // is refused here.
        if (!begun || cancelled())
            return 0;
        lastActivity = Clock::now();
        // For example, 16384 bytes reach the sink as pieces of 10240 and 6144.
        for (std::size_t offset = 0; offset < length; offset += HttpsClient::maxPieceBytes) {
            const std::size_t pieceLength = std::min(HttpsClient::maxPieceBytes, length - offset);
            if (!sink.write(QByteArrayView(data + offset, static_cast<qsizetype>(pieceLength))))
                return 0;
        }
        return length;
    }

    // libcurl follows a redirect only on the release server's own host: anything else could
    // serve files that the release base URL never named.
    bool redirectStaysOnHost() {
        // Emptying the field keeps a later response in the chain from being judged by this one's
        // target.
        const QByteArray target = std::exchange(location, QByteArray());
        if (target.isEmpty())
            return true;  // nothing to follow
        // The effective URL is that of the request just answered, the base for a relative target.
        // An empty target host is refused, so two unreadable URLs never count as equal.
        const char* current = nullptr;
        curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &current);
        const std::string targetHost = current ? hostOf(current, target.constData()) : std::string();
        return !targetHost.empty() && targetHost == requestHost;
    }

    // The connect phase has its own limit; the stall clock starts once TLS is up.
    bool stalled() {
        // libcurl reports 0 until the TLS handshake is done. If that takes 8 s, the default 30 s
        // of allowed silence count from the first progress call after it, not from the start of
        // the request.
        if (!connected) {
            curl_off_t handshakeDone = 0;
            curl_easy_getinfo(handle, CURLINFO_APPCONNECT_TIME_T, &handshakeDone);
            if (handshakeDone == 0)
                return false;
            connected = true;
            lastActivity = Clock::now();
        }
        return Clock::now() - lastActivity > stallTimeout;
    }

    CURL* handle;
    BodySink& sink;
    std::chrono::milliseconds stallTimeout;
    const std::atomic<bool>* cancelFlag;
    // Host of the URL first asked for; each redirect is compared with this one, not with the hop
    // before it.
    std::string requestHost;
    QByteArray location;  // of the response whose headers are being read
    bool begun = false;
    bool connected = false;
    Clock::time_point lastActivity = Clock::now();
};

// Gives UTF-8 on every platform instead of the native narrow encoding; the copy turns char8_t into
// the char that libcurl takes.
std::string toCurlPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// The callbacks receive the address of `transfer`, so it must stay in place until
// curl_easy_perform has returned.
void configure(CURL* handle, const QByteArray& url, const HttpsSettings& settings, Transfer& transfer) {
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    // Without this limit a redirect on the same host could drop to plain HTTP, since the host
    // check does not look at the scheme.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (settings.caFile) {
        // libcurl copies the string, so the temporary may end with this statement.
        curl_easy_setopt(handle, CURLOPT_CAINFO, toCurlPath(*settings.caFile).c_str());
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);  // the file alone is the anchor
    }
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, receiveBufferBytes);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "QuendixUpdater");
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // The progress function runs only with this switched off; without it an idle connection could
    // be neither cancelled nor found stalled.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
}

struct TransferResult {
    bool complete = false;
    QByteArray contentType;
};

TransferResult runTransfer(const QString& url, BodySink& sink, const HttpsSettings& settings,
                           const std::atomic<bool>* cancelFlag) {
    if (cancelFlag && cancelFlag->load())
        return {};
    initialiseCurlOnce();
    const CurlHandle handle(curl_easy_init());
    if (!handle)
        return {};
    const QByteArray encodedUrl = url.toUtf8();
    Transfer transfer(handle.get(), sink, settings.stallTimeout, cancelFlag, hostOf(encodedUrl.constData(), nullptr));
    configure(handle.get(), encodedUrl, settings, transfer);
    // CURLE_OK alone is not enough: a 3xx response with neither Location nor body ends cleanly
    // without ever opening the sink.
    if (curl_easy_perform(handle.get()) != CURLE_OK || !transfer.hasBegun())
        return {};
    // The string belongs to the handle and is null when the server sent no type. QByteArray copies
    // it before the handle goes and turns null into an empty array.
    const char* contentType = nullptr;
    curl_easy_getinfo(handle.get(), CURLINFO_CONTENT_TYPE, &contentType);
    return {true, QByteArray(contentType)};
}

class MemorySink final : public BodySink {
public:
    bool begin() override { return true; }
    bool write(QByteArrayView piece) override {
        body.append(piece);
        return true;
    }
    QByteArray body;
};

// Takes the first charset parameter: text/html; charset="utf-8" gives utf-8 once the quotes are
// cut. A name that Qt does not know falls back to UTF-8, as a missing one does.
QStringConverter::Encoding declaredEncoding(const QByteArray& contentType) {
    for (const QByteArray& parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (!trimmed.toLower().startsWith("charset="))
            continue;
        QByteArray name = trimmed.mid(8).trimmed();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
            name = name.mid(1, name.size() - 2);
        return QStringConverter::encodingForName(name.constData()).value_or(QStringConverter::Utf8);
    }
    return QStringConverter::Utf8;
}

}  // namespace

HttpsClient::HttpsClient(HttpsSettings settings) : httpsSettings(std::move(settings)) {}

std::optional<QString> HttpsClient::getText(const QString& url) const {
    MemorySink sink;
    const TransferResult result = runTransfer(url, sink, httpsSettings, cancelFlag);
    // A body cut short is dropped here, never decoded in part.
    if (!result.complete)
        return std::nullopt;
    QStringDecoder decoder(declaredEncoding(result.contentType));
    return decoder.decode(sink.body);
}

// After a false result the sink may already hold part of the body, if the transfer broke off after
// begin(); the caller must not treat that as a complete file.
bool HttpsClient::getStreamed(const QString& url, BodySink& sink) const {
    return runTransfer(url, sink, httpsSettings, cancelFlag).complete;
}

}  // namespace quendix
