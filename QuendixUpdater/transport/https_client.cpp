#include <QuendixUpdater/transport/https_client.h>

#include <QuendixUpdater/transport/curl_library.h>

#include <QByteArray>
#include <QByteArrayList>
#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace quendix {

namespace {

using Clock = std::chrono::steady_clock;

// Large receive buffer for throughput; the sink still gets pieces of maxPieceBytes at most.
constexpr long receiveBufferBytes = 128 * 1024;
constexpr long maxRedirects = 5;

// Only called once runTransfer has found libcurl loaded.
const CurlLibrary& curl()
{
    return *curlLibrary();
}

// Typed, as libcurl's variadic setter checks nothing: a whole number must arrive as a long.
void setOption(CURL* handle, CURLoption option, long value)
{
    curl().easySetopt(handle, option, value);
}
void setOption(CURL* handle, CURLoption option, const char* value)
{
    curl().easySetopt(handle, option, value);
}
void setOption(CURL* handle, CURLoption option, void* value)
{
    curl().easySetopt(handle, option, value);
}
template <typename Callback>
requires std::is_function_v<std::remove_pointer_t<Callback>>
void setOption(CURL* handle, CURLoption option, Callback callback)
{
    curl().easySetopt(handle, option, callback);
}

struct CurlHandleCleanup {
    void operator()(CURL* handle) const { curl().easyCleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleCleanup>;

bool isBlankHeaderLine(const char* data, std::size_t length)
{
    return (length == 2 && data[0] == '\r' && data[1] == '\n') || (length == 1 && data[0] == '\n');
}

struct CurlUrlCleanup {
    void operator()(CURLU* url) const { curl().urlCleanup(url); }
};

// Host of `reference` read relative to `base` (a Location header may be relative), in lower
// case; empty when either cannot be read.
std::string hostOf(const char* base, const char* reference)
{
    const std::unique_ptr<CURLU, CurlUrlCleanup> url(curl().url());
    if (!url || curl().urlSet(url.get(), CURLUPART_URL, base, 0) != CURLUE_OK ||
        (reference && curl().urlSet(url.get(), CURLUPART_URL, reference, 0) != CURLUE_OK))
        return {};
    char* host = nullptr;
    if (curl().urlGet(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK)
        return {};
    std::string lowered = QByteArray(host).toLower().toStdString();
    curl().free(host);
    return lowered;
}

// The value of a "Location:" header line, or no value for any other line.
std::optional<QByteArray> locationValue(const char* data, std::size_t length)
{
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(length)).trimmed();
    if (!line.toLower().startsWith("location:"))
        return std::nullopt;
    return line.mid(9).trimmed();
}

using FailureKind = RequestFailure::Kind;

// What one request may take: its body cap and, for text files, a deadline for the whole.
struct TransferLimits {
    std::uint64_t maxBodyBytes = 0;
    std::optional<Clock::time_point> deadline;
    std::chrono::milliseconds stallTimeout{0};
    std::uint64_t minimumBytesPerSecond = 0;
    std::chrono::milliseconds minimumSpeedWindow{0};
};

// State of one request, shared with libcurl's callbacks. Each callback that ends the request
// records why, so the caller can tell a size cap from a time limit or a refused status.
class Transfer {
public:
    Transfer(CURL* handle, BodySink& sink, const TransferLimits& limits,
             const std::atomic<bool>* cancelFlag, std::string requestHost)
        : handle(handle),
          sink(sink),
          limits(limits),
          cancelFlag(cancelFlag),
          requestHost(std::move(requestHost))
    {
    }

    [[nodiscard]] bool hasBegun() const { return begun; }
    [[nodiscard]] const RequestFailure& failure() const { return endedBy; }

    // No exception may unwind through libcurl: one cancels the request instead.
    static std::size_t onHeader(char* data, std::size_t size, std::size_t count,
                                void* self) noexcept
    {
        try {
            return static_cast<Transfer*>(self)->header(data, size * count);
        } catch (...) {
            return 0;
        }
    }
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) noexcept
    {
        try {
            return static_cast<Transfer*>(self)->body(data, size * count);
        } catch (...) {
            return 0;
        }
    }
    // libcurl calls this about once a second even while nothing moves, so a cancel request
    // and every time limit also end a connection attempt or a stalled transfer.
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept
    {
        return static_cast<Transfer*>(self)->timeLimitReached() ? 1 : 0;
    }

private:
    std::size_t header(const char* data, std::size_t length)
    {
        noteMoved(length);
        if (begun)
            return length;
        if (!isBlankHeaderLine(data, length)) {
            if (std::optional<QByteArray> target = locationValue(data, length))
                location = std::move(*target);
            return length;
        }
        long status = 0;
        curl().easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300 && status < 400)
            return redirectStaysOnHost() ? length : end({FailureKind::ForeignRedirect});
        if (status < 200)
            return length;  // interim response
        if (status >= 300)
            return end({FailureKind::Status, status});  // the body of a failure is never handed on
        curl_off_t declaredLength = -1;
        curl().easyGetinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declaredLength);
        if (declaredLength > 0 && static_cast<std::uint64_t>(declaredLength) > limits.maxBodyBytes)
            return end({FailureKind::TooLarge});  // refused before the sink opens anything
        begun = true;
        return sink.begin() ? length : end({FailureKind::NotTaken});
    }

    std::size_t body(const char* data, std::size_t length)
    {
        if (cancelled())
            return end({FailureKind::Cancelled});
        if (!begun)
            return end({FailureKind::Broken});  // a body before any success status
        noteMoved(length);
        bodyBytes += length;
        if (bodyBytes > limits.maxBodyBytes)
            return end({FailureKind::TooLarge});
        for (std::size_t offset = 0; offset < length; offset += HttpsClient::maxPieceBytes) {
            const std::size_t pieceLength = std::min(HttpsClient::maxPieceBytes, length - offset);
            if (!sink.write(QByteArrayView(data + offset, static_cast<qsizetype>(pieceLength))))
                return end({FailureKind::NotTaken});
        }
        return length;
    }

    // libcurl follows a redirect only on the release server's own host: anything else could
    // serve files that the release base URL never named.
    bool redirectStaysOnHost()
    {
        const QByteArray target = std::exchange(location, QByteArray());
        if (target.isEmpty())
            return true;  // nothing to follow
        const char* current = nullptr;
        curl().easyGetinfo(handle, CURLINFO_EFFECTIVE_URL, &current);
        const std::string targetHost =
            current ? hostOf(current, target.constData()) : std::string();
        return !targetHost.empty() && targetHost == requestHost;
    }

    // Returned from a data callback: libcurl ends the request on a count it did not expect.
    std::size_t end(RequestFailure reason)
    {
        endedBy = reason;
        return 0;
    }

    bool timeLimitReached()
    {
        const Clock::time_point now = Clock::now();
        if (cancelled())
            endedBy = {FailureKind::Cancelled};
        else if (limits.deadline && now > *limits.deadline)
            endedBy = {FailureKind::DeadlinePassed};
        else if (connectedAt(now) && now - lastActivity > limits.stallTimeout)
            endedBy = {FailureKind::Stalled};
        else if (connected && tooSlow(now))
            endedBy = {FailureKind::TooSlow};
        else
            return false;
        return true;
    }

    [[nodiscard]] bool cancelled() const { return cancelFlag && cancelFlag->load(); }

    void noteMoved(std::size_t length)
    {
        lastActivity = Clock::now();
        movedBytes += length;
    }

    // The connect phase has its own limit; the stall and speed clocks start once TLS is up.
    bool connectedAt(Clock::time_point now)
    {
        if (connected)
            return true;
        curl_off_t handshakeDone = 0;
        curl().easyGetinfo(handle, CURLINFO_APPCONNECT_TIME_T, &handshakeDone);
        if (handshakeDone == 0)
            return false;
        connected = true;
        lastActivity = now;
        startSpeedWindow(now);
        return true;
    }

    // Judged per window, not per second, so a short pause of a fast server costs nothing.
    bool tooSlow(Clock::time_point now)
    {
        const auto window = limits.minimumSpeedWindow;
        if (window.count() <= 0 || now - windowStart < window)
            return false;
        const double seconds = std::chrono::duration<double>(now - windowStart).count();
        const bool slow = static_cast<double>(movedBytes - windowStartBytes) <
                          static_cast<double>(limits.minimumBytesPerSecond) * seconds;
        startSpeedWindow(now);
        return slow;
    }

    void startSpeedWindow(Clock::time_point now)
    {
        windowStart = now;
        windowStartBytes = movedBytes;
    }

    CURL* handle;
    BodySink& sink;
    const TransferLimits& limits;
    const std::atomic<bool>* cancelFlag;
    RequestFailure endedBy;
    std::string requestHost;
    QByteArray location;  // of the response whose headers are being read
    bool begun = false;
    bool connected = false;
    std::uint64_t bodyBytes = 0;
    std::uint64_t movedBytes = 0;  // headers and body: a server dripping headers is slow too
    Clock::time_point lastActivity = Clock::now();
    Clock::time_point windowStart = Clock::now();
    std::uint64_t windowStartBytes = 0;
};

std::string toCurlPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

void configure(CURL* handle, const QByteArray& url, const HttpsSettings& settings,
               Transfer& transfer)
{
    setOption(handle, CURLOPT_URL, url.constData());
    setOption(handle, CURLOPT_PROTOCOLS_STR, "https");
    setOption(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    setOption(handle, CURLOPT_FOLLOWLOCATION, 1L);
    setOption(handle, CURLOPT_MAXREDIRS, maxRedirects);
    setOption(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (settings.caFile) {
        setOption(handle, CURLOPT_CAINFO, toCurlPath(*settings.caFile).c_str());
        setOption(handle, CURLOPT_CAPATH,
                  static_cast<const char*>(nullptr));  // the file alone is the anchor
    }
    setOption(handle, CURLOPT_NOSIGNAL, 1L);
    setOption(handle, CURLOPT_CONNECTTIMEOUT_MS,
              static_cast<long>(settings.connectTimeout.count()));
    setOption(handle, CURLOPT_BUFFERSIZE, receiveBufferBytes);
    setOption(handle, CURLOPT_USERAGENT, "QuendixUpdater");
    setOption(handle, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    setOption(handle, CURLOPT_HEADERDATA, &transfer);
    setOption(handle, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    setOption(handle, CURLOPT_WRITEDATA, &transfer);
    setOption(handle, CURLOPT_NOPROGRESS, 0L);
    setOption(handle, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    setOption(handle, CURLOPT_XFERINFODATA, &transfer);
}

struct TransferResult {
    bool complete = false;
    QByteArray contentType;
    RequestFailure failure;
};

// libcurl's own verdict, where no callback recorded one.
RequestFailure failureOf(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_UNSUPPORTED_PROTOCOL: return {FailureKind::ConnectFailed};
    case CURLE_OPERATION_TIMEDOUT:
        return {FailureKind::ConnectTimeout};  // the only limit handed to libcurl itself
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return {FailureKind::Certificate};
    default: return {FailureKind::Broken};
    }
}

TransferResult runTransfer(const QString& url, BodySink& sink, const HttpsSettings& settings,
                           const TransferLimits& limits, const std::atomic<bool>* cancelFlag)
{
    if (cancelFlag && cancelFlag->load())
        return {false, {}, {FailureKind::Cancelled}};
    if (!curlLibrary())
        return {false, {}, {FailureKind::NoLibcurl}};
    const CurlHandle handle(curl().easyInit());
    if (!handle)
        return {false, {}, {FailureKind::Broken}};
    const QByteArray encodedUrl = url.toUtf8();
    Transfer transfer(handle.get(), sink, limits, cancelFlag,
                      hostOf(encodedUrl.constData(), nullptr));
    configure(handle.get(), encodedUrl, settings, transfer);
    const CURLcode code = curl().easyPerform(handle.get());
    if (code != CURLE_OK || !transfer.hasBegun()) {
        const RequestFailure recorded = transfer.failure();
        if (recorded.kind != FailureKind::None)
            return {false, {}, recorded};
        long status = 0;  // a 3xx that libcurl could not follow ends here without a body
        curl().easyGetinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
        return {false,
                {},
                code == CURLE_OK ? RequestFailure{FailureKind::Status, status} : failureOf(code)};
    }
    const char* contentType = nullptr;
    curl().easyGetinfo(handle.get(), CURLINFO_CONTENT_TYPE, &contentType);
    return {true, QByteArray(contentType), {}};
}

TransferLimits limitsOf(const HttpsSettings& settings, std::uint64_t maxBodyBytes)
{
    return {maxBodyBytes, std::nullopt, settings.stallTimeout, settings.minimumBytesPerSecond,
            settings.minimumSpeedWindow};
}

class MemorySink final : public BodySink {
public:
    bool begin() override { return true; }
    bool write(QByteArrayView piece) override
    {
        body.append(piece);
        return true;
    }
    QByteArray body;
};

QStringConverter::Encoding declaredEncoding(const QByteArray& contentType)
{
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

QString RequestFailure::text() const
{
    switch (kind) {
    case Kind::None: return QStringLiteral("no failure");
    case Kind::Cancelled: return QStringLiteral("cancelled");
    case Kind::ConnectFailed: return QStringLiteral("connect failed");
    case Kind::ConnectTimeout: return QStringLiteral("connect timeout");
    case Kind::Certificate: return QStringLiteral("certificate or TLS handshake refused");
    case Kind::Status: return QStringLiteral("status %1").arg(status);
    case Kind::TooLarge: return QStringLiteral("too large");
    case Kind::Stalled: return QStringLiteral("no data for too long");
    case Kind::TooSlow: return QStringLiteral("too slow");
    case Kind::DeadlinePassed: return QStringLiteral("deadline passed");
    case Kind::NotTaken: return QStringLiteral("body not taken");
    case Kind::ForeignRedirect: return QStringLiteral("redirect to another host");
    case Kind::NoLibcurl: return QStringLiteral("libcurl could not be loaded");
    case Kind::Broken: break;
    }
    return QStringLiteral("transfer broken");
}

HttpsClient::HttpsClient(HttpsSettings settings) : httpsSettings(std::move(settings))
{
}

bool HttpsClient::loadLibrary()
{
    return curlLibrary() != nullptr;
}

std::optional<QString> HttpsClient::getText(const QString& url, std::uint64_t maxBodyBytes) const
{
    QByteArray contentType;
    std::optional<QByteArray> body = getSmallBody(url, maxBodyBytes, contentType);
    if (!body)
        return std::nullopt;
    QStringDecoder decoder(declaredEncoding(contentType));
    return decoder.decode(*body);
}

std::optional<QByteArray> HttpsClient::getBytes(const QString& url,
                                                std::uint64_t maxBodyBytes) const
{
    QByteArray contentType;
    return getSmallBody(url, maxBodyBytes, contentType);
}

std::optional<QByteArray> HttpsClient::getSmallBody(const QString& url, std::uint64_t maxBodyBytes,
                                                    QByteArray& contentType) const
{
    MemorySink sink;
    TransferLimits limits = limitsOf(httpsSettings, maxBodyBytes);
    limits.deadline = Clock::now() + httpsSettings.textDeadline;
    const TransferResult result = runTransfer(url, sink, httpsSettings, limits, cancelFlag);
    failure = result.failure;
    if (!result.complete)
        return std::nullopt;
    contentType = result.contentType;
    return std::move(sink.body);
}

bool HttpsClient::getStreamed(const QString& url, BodySink& sink) const
{
    const TransferResult result = runTransfer(
        url, sink, httpsSettings, limitsOf(httpsSettings, httpsSettings.maxFileBytes), cancelFlag);
    failure = result.failure;
    return result.complete;
}

}  // namespace quendix
