#include <QuendixUpdater/transport/https_client.h>

#include <QEventLoop>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quendix {

namespace {

using Clock = std::chrono::steady_clock;
using FailureKind = RequestFailure::Kind;

constexpr int maxRedirects = 5;
constexpr int defaultHttpsPort = 443;
// What Qt may hold of a body before the sink has taken it: the bound on a transfer's memory.
// No more than Qt's own socket buffer: with a larger one Qt's network thread hands the body
// over in more, smaller pieces, each a posted event, and the transfer costs more CPU.
constexpr qint64 readBufferBytes = 64 * 1024;
// How often cancel requests and time limits are looked at while a request waits.
constexpr std::chrono::milliseconds checkInterval{100};

// The operating system's proxy settings: on Windows the system's, PAC and WPAD included; on
// Linux the conventional http_proxy, https_proxy and no_proxy of the environment.
void followSystemProxyConfiguration()
{
    static std::once_flag once;
    std::call_once(once, [] { QNetworkProxyFactory::setUseSystemConfiguration(true); });
}

// What one request may take. Text files have a deadline for the whole; streamed bodies a
// floor for their average speed since their first request.
struct TransferLimits {
    std::uint64_t maxBodyBytes = 0;
    std::optional<Clock::time_point> deadline;
    std::chrono::milliseconds connectTimeout{0};
    std::chrono::milliseconds stallTimeout{0};
    std::uint64_t minimumBytesPerSecond = 0;
    std::chrono::milliseconds minimumSpeedWindow{0};
    std::uint64_t floorBytesPerSecond = 0;
    std::chrono::milliseconds floorGrace{0};
    Clock::time_point firstRequestAt = Clock::now();
};

TransferLimits limitsOf(const HttpsSettings& settings, std::uint64_t maxBodyBytes)
{
    TransferLimits limits;
    limits.maxBodyBytes = maxBodyBytes;
    limits.connectTimeout = settings.connectTimeout;
    limits.stallTimeout = settings.stallTimeout;
    limits.minimumBytesPerSecond = settings.minimumBytesPerSecond;
    limits.minimumSpeedWindow = settings.minimumSpeedWindow;
    return limits;
}

// The version of a body that If-Range names: a strong ETag, or else the Last-Modified date.
struct Validator {
    QByteArray header;  // "ETag" or "Last-Modified"; empty when the response had neither
    QByteArray value;
};

// What the sink holds of one body across the attempts to fetch it.
struct BodyProgress {
    bool begun = false;                        // the sink has begun at least once
    std::uint64_t delivered = 0;               // bytes the sink holds, from the body's first byte
    std::optional<std::uint64_t> totalLength;  // as the full response declared it
    Validator validator;  // of the full response; none: a break is answered anew in full
    QByteArray contentType;
};

Validator validatorOf(const QNetworkReply& reply)
{
    const QByteArray etag = reply.rawHeader("ETag").trimmed();
    if (etag.startsWith('"'))
        return {"ETag", etag};  // a weak one (W/"...") may not be used with If-Range
    const QByteArray date = reply.rawHeader("Last-Modified").trimmed();
    return date.isEmpty() ? Validator{} : Validator{"Last-Modified", date};
}

// "bytes <first>-<last>/<total>" of a 206: the first byte and, when known, the total.
std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>> contentRange(
    const QByteArray& header)
{
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes "))
        return std::nullopt;
    const qsizetype dash = value.indexOf('-');
    const qsizetype slash = value.indexOf('/');
    if (dash < 0 || slash < dash)
        return std::nullopt;
    bool firstRead = false;
    const std::uint64_t first = value.mid(6, dash - 6).toULongLong(&firstRead);
    if (!firstRead)
        return std::nullopt;
    bool totalRead = false;
    const std::uint64_t total = value.mid(slash + 1).toULongLong(&totalRead);
    return std::pair{first, totalRead ? std::optional(total) : std::nullopt};
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A redirect is followed only on the release server itself, its scheme, host and port:
// anything else could serve files that the release base URL never named.
bool isSameServer(const QUrl& target, const QUrl& request)
{
    return target.scheme() == u"https" &&
           target.host().compare(request.host(), Qt::CaseInsensitive) == 0 &&
           target.port(defaultHttpsPort) == request.port(defaultHttpsPort);
}

bool isChunked(const QNetworkReply& reply)
{
    return reply.rawHeader("Transfer-Encoding").toLower().contains("chunked");
}

// Where the kind alone does not say what went wrong (which host, which refusal), Qt Network's
// text of the error comes along.
RequestFailure failureOf(const QNetworkReply& reply, const QStringList& tlsReasons)
{
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return {FailureKind::ConnectFailed, 0, reply.errorString()};
    case QNetworkReply::SslHandshakeFailedError:
        return {FailureKind::Certificate, 0, tlsReasons.join(QStringLiteral("; "))};
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
        return {FailureKind::ProxyRefused, 0, reply.errorString()};
    case QNetworkReply::ProxyAuthenticationRequiredError: return {FailureKind::ProxyAuthentication};
    case QNetworkReply::TooManyRedirectsError: return {FailureKind::TooManyRedirects};
    case QNetworkReply::InsecureRedirectError: return {FailureKind::ForeignRedirect};
    case QNetworkReply::RemoteHostClosedError: return {FailureKind::Incomplete};
    case QNetworkReply::OperationCanceledError: return {FailureKind::Cancelled};
    default: return {FailureKind::Broken, 0, reply.errorString()};
    }
}

// One request and its reply, from sending to the end of the response, waited for in a local
// event loop. Each handler that ends the request records why, so the caller can tell a size
// cap from a time limit or a refused status.
class Attempt {
public:
    Attempt(BodySink& sink, BodyProgress& progress, const TransferLimits& limits,
            const std::atomic<bool>* cancelFlag)
        : sink(sink), progress(progress), limits(limits), cancelFlag(cancelFlag)
    {
    }

    RequestFailure run(QNetworkAccessManager& manager, const QNetworkRequest& request)
    {
        resumingAt = request.hasRawHeader("Range") ? progress.delivered : 0;
        const std::unique_ptr<QNetworkReply> owned(manager.get(request));
        reply = owned.get();
        reply->setReadBufferSize(readBufferBytes);
        connectReply();
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, reply, [this] { checkLimits(); });
        timer.start(checkInterval);
        if (!reply->isFinished())
            loop.exec();
        if (!reply->isFinished())
            end({FailureKind::Cancelled});  // the thread was told to quit
        // The handlers end here, on the thread that made them, before the reply goes: none can
        // be called or freed later from Qt's network thread.
        timer.stop();
        QObject::disconnect(&timer, nullptr, nullptr, nullptr);
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        return outcome();
    }

    [[nodiscard]] bool receivedBytes() const { return received > 0; }
    // Where a redirect answer pointed, resolved against the request; then run() returned no
    // failure, and nothing reached the sink.
    [[nodiscard]] const std::optional<QUrl>& redirectTarget() const { return redirect; }

private:
    void connectReply()
    {
        QObject::connect(reply, &QNetworkReply::encrypted, reply, [this] { onConnected(); });
        QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                         [this](const QList<QSslError>& errors) {
                             for (const QSslError& error : errors)
                                 tlsReasons.append(error.errorString());
                         });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { onHeaders(); });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { onBody(); });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    }

    void onConnected()
    {
        if (connected)
            return;
        connected = true;
        const Clock::time_point now = Clock::now();
        lastActivity = now;
        startSpeedWindow(now);
    }

    void onHeaders()
    {
        if (ended || taking)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || (status >= 300 && status < 400))
            return;     // interim, or a redirect (its body is never handed on)
        onConnected();  // a reused connection announces no handshake
        lastActivity = Clock::now();
        if (status >= 400)
            return end({FailureKind::Status, status});  // its body is never handed on
        if (status == 206)
            return continueBody();
        startBody();
    }

    // A full body: the sink starts over with its first byte.
    void startBody()
    {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toULongLong() > limits.maxBodyBytes)
            return end({FailureKind::TooLarge});  // refused before the sink opens anything
        progress.begun = true;
        progress.delivered = 0;
        progress.totalLength =
            declared.isValid() ? std::optional(declared.toULongLong()) : std::nullopt;
        progress.validator = validatorOf(*reply);
        progress.contentType = reply->rawHeader("Content-Type");
        taking = true;
        if (!sink.begin())
            end({FailureKind::NotTaken});
    }

    // The rest of a body the sink already holds the start of; it must go on exactly there,
    // and of the same version: a server that ignores If-Range would otherwise have two
    // versions stitched into one file. Another version is asked for again in full.
    void continueBody()
    {
        const auto range = contentRange(reply->rawHeader("Content-Range"));
        if (resumingAt == 0 || !range || range->first != progress.delivered)
            return end({FailureKind::Broken});
        const bool sameVersion =
            reply->rawHeader(progress.validator.header).trimmed() == progress.validator.value &&
            (!progress.totalLength || range->second == progress.totalLength);
        if (!sameVersion) {
            progress.validator = {};
            return end({FailureKind::VersionChanged});
        }
        taking = true;
    }

    // Everything at hand in one read per readyRead: each read() of the reply posts a "buffer
    // freed" event to Qt's network thread, so reading whole blocks lets the body cross between
    // the threads in blocks rather than in pieces of the sink's size. The loop's second look
    // finds nothing, as new data arrives only through this thread's events.
    void onBody()
    {
        while (taking && !ended && takeAvailable() > 0) {
        }
    }

    // Reads all that is at hand into the reused block and hands it on; the bytes read, 0 when
    // none were at hand.
    qint64 takeAvailable()
    {
        const qint64 available = reply->bytesAvailable();
        if (available <= 0)
            return 0;
        if (block.size() < available)
            block.resize(available);
        const qint64 length = reply->read(block.data(), available);
        if (length <= 0)
            return 0;
        lastActivity = Clock::now();
        received += static_cast<std::uint64_t>(length);
        deliver(QByteArrayView(block.constData(), static_cast<qsizetype>(length)));
        return length;
    }

    // Cut into the sink's pieces here, on the request's thread.
    void deliver(QByteArrayView bytes)
    {
        constexpr auto pieceBytes = static_cast<qsizetype>(HttpsClient::maxPieceBytes);
        for (qsizetype offset = 0; offset < bytes.size() && !ended; offset += pieceBytes) {
            const QByteArrayView piece =
                bytes.sliced(offset, std::min(pieceBytes, bytes.size() - offset));
            const auto length = static_cast<std::uint64_t>(piece.size());
            if (progress.delivered + length > limits.maxBodyBytes)
                return end({FailureKind::TooLarge});
            if (cancelled())
                return end({FailureKind::Cancelled});
            if (!sink.write(piece))
                return end({FailureKind::NotTaken});
            progress.delivered += length;
        }
    }

    void end(RequestFailure reason)
    {
        if (ended)
            return;
        ended = true;
        endedBy = std::move(reason);
        // A failure status already set the reply's error, which abort() would set again.
        if (reply->error() == QNetworkReply::NoError)
            reply->abort();
        else
            reply->close();
    }

    // A success only for a complete body: the declared length arrived, or the chunks ended
    // with their last one (Qt reports a cut inside them as an error). A body that only the
    // connection's close ends is refused: Qt Network does not tell whether the TLS session
    // ended cleanly (close_notify) or was cut.
    RequestFailure outcome()
    {
        if (ended)
            return endedBy;
        onBody();  // what arrived together with the end
        if (ended)
            return endedBy;
        // Errors of the connection or the proxy come first.
        const QNetworkReply::NetworkError error = reply->error();
        if (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
            return failureOf(*reply, tlsReasons);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (!taking && isRedirect(status) && target.isValid()) {
            redirect = reply->url().resolved(target);
            return {};
        }
        if (!taking && status >= 300)
            return {FailureKind::Status, status};
        if (error != QNetworkReply::NoError)
            return failureOf(*reply, tlsReasons);
        if (!taking) {
            onHeaders();  // an empty body may end before its headers were announced
            if (ended)
                return endedBy;
            if (!taking)
                return {FailureKind::Broken};
        }
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!declared.isValid() && !isChunked(*reply))
            return {FailureKind::Unframed};
        if (declared.isValid() && received != declared.toULongLong())
            return {FailureKind::Incomplete};
        if (progress.totalLength && progress.delivered != *progress.totalLength)
            return {FailureKind::Incomplete};
        return {};
    }

    void checkLimits()
    {
        const Clock::time_point now = Clock::now();
        if (cancelled())
            end({FailureKind::Cancelled});
        else if (limits.deadline && now > *limits.deadline)
            end({FailureKind::DeadlinePassed});
        else if (belowFloor(now))
            end({FailureKind::BelowFloor});
        else if (!connected && now - startedAt > limits.connectTimeout)
            end({FailureKind::ConnectTimeout});
        else if (connected && now - lastActivity > limits.stallTimeout)
            end({FailureKind::Stalled});
        else if (connected && tooSlow(now))
            end({FailureKind::TooSlow});
    }

    [[nodiscard]] bool cancelled() const { return cancelFlag && cancelFlag->load(); }

    [[nodiscard]] bool belowFloor(Clock::time_point now) const
    {
        if (limits.floorBytesPerSecond == 0 || now - limits.firstRequestAt < limits.floorGrace)
            return false;
        const double seconds = std::chrono::duration<double>(now - limits.firstRequestAt).count();
        return static_cast<double>(progress.delivered) <
               static_cast<double>(limits.floorBytesPerSecond) * seconds;
    }

    // Judged per window, not per second, so a short pause of a fast server costs nothing.
    bool tooSlow(Clock::time_point now)
    {
        const auto window = limits.minimumSpeedWindow;
        if (window.count() <= 0 || now - windowStart < window)
            return false;
        const double seconds = std::chrono::duration<double>(now - windowStart).count();
        const bool slow = static_cast<double>(received - windowStartBytes) <
                          static_cast<double>(limits.minimumBytesPerSecond) * seconds;
        startSpeedWindow(now);
        return slow;
    }

    void startSpeedWindow(Clock::time_point now)
    {
        windowStart = now;
        windowStartBytes = received;
    }

    BodySink& sink;
    BodyProgress& progress;
    const TransferLimits& limits;
    const std::atomic<bool>* cancelFlag;
    QNetworkReply* reply = nullptr;
    QEventLoop loop;
    std::optional<QUrl> redirect;
    QStringList tlsReasons;
    QByteArray block;  // reused for every read of the body
    std::uint64_t resumingAt = 0;
    bool connected = false;
    bool taking = false;  // the response is a success whose body goes to the sink
    bool ended = false;
    RequestFailure endedBy;
    std::uint64_t received = 0;  // body bytes of this response
    Clock::time_point startedAt = Clock::now();
    Clock::time_point lastActivity = startedAt;
    Clock::time_point windowStart = startedAt;
    std::uint64_t windowStartBytes = 0;
};

QSslConfiguration tlsConfiguration(const HttpsSettings& settings)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!settings.caCertificates.isEmpty())  // then these alone, even when none is readable
        tls.setCaCertificates(QSslCertificate::fromData(settings.caCertificates, QSsl::Pem));
    return tls;
}

QNetworkRequest requestFor(const QUrl& url, const HttpsSettings& settings,
                           const BodyProgress& progress)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(tlsConfiguration(settings));
    // Redirects are followed here, hop by hop (see runAttempt): Qt's own following of a
    // second redirect can end the reply without an error or a body.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // HTTP/1.1 framing is what the completeness rule reads.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Named, so Qt neither asks for compression nor decodes it: the bytes verified are the
    // bytes sent.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("QuendixUpdater"));
    if (progress.begun && progress.delivered > 0 && !progress.validator.value.isEmpty()) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(progress.delivered) + '-');
        request.setRawHeader("If-Range", progress.validator.value);
    }
    return request;
}

bool goesThroughProxy(const QUrl& url)
{
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return !proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy &&
           proxies.first().type() != QNetworkProxy::DefaultProxy;
}

bool isConnectionFailure(FailureKind kind)
{
    return kind == FailureKind::ConnectFailed || kind == FailureKind::ConnectTimeout ||
           kind == FailureKind::ProxyRefused || kind == FailureKind::ProxyAuthentication;
}

// "releases.example.org:443", "[::1]:8443": what a firewall or proxy rule names.
QString hostAndPort(const QUrl& url)
{
    const QString host = url.host(QUrl::FullyEncoded);
    const QString shown = host.contains(u':') ? u'[' + host + u']' : host;
    return shown + u':' + QString::number(url.port(defaultHttpsPort));
}

struct AttemptResult {
    RequestFailure failure;
    bool receivedBytes = false;
};

// One request and the redirects it is answered with. A redirect back to an address already
// asked for is a loop and ends at once, as does one beyond the fifth.
AttemptResult runAttempt(const QUrl& url, BodySink& sink, BodyProgress& progress,
                         const HttpsSettings& settings, const TransferLimits& limits,
                         const std::atomic<bool>* cancelFlag)
{
    if (!url.isValid() || url.scheme() != u"https" || url.host().isEmpty())
        return {{FailureKind::ConnectFailed}};
    followSystemProxyConfiguration();
    // Made for the request on its own thread: Qt Network and its TLS backend load with the
    // first request, never before the window is shown.
    QNetworkAccessManager manager;
    manager.setStrictTransportSecurityEnabled(false);
    manager.setAutoDeleteReplies(false);
    QList<QUrl> asked{url};
    for (;;) {
        if (cancelFlag && cancelFlag->load())
            return {{FailureKind::Cancelled}};
        const QUrl address = asked.last();
        Attempt attempt(sink, progress, limits, cancelFlag);
        RequestFailure failure = attempt.run(manager, requestFor(address, settings, progress));
        if (const std::optional<QUrl>& target = attempt.redirectTarget()) {
            if (!isSameServer(*target, url))
                return {{FailureKind::ForeignRedirect}};
            if (asked.contains(*target) || asked.size() > maxRedirects)
                return {{FailureKind::TooManyRedirects}};
            asked.append(*target);
            continue;
        }
        // Through a proxy the client connects to nobody else: it is the proxy that refused.
        if (failure.kind == FailureKind::ConnectFailed && goesThroughProxy(address))
            failure.kind = FailureKind::ProxyRefused;
        if (isConnectionFailure(failure.kind))
            failure.server = hostAndPort(address);
        return {failure, attempt.receivedBytes()};
    }
}

// The connection ended early: not an answer of the server, nor a limit of ours (a stalled
// server is given up, not asked again).
bool isResumable(FailureKind kind)
{
    return kind == FailureKind::Incomplete || kind == FailureKind::Broken;
}

// Worth another request: a resume that brought bytes, or the file changed under a resume and
// is asked for again from its first byte.
bool isWorthAnotherRequest(const AttemptResult& attempt)
{
    return attempt.failure.kind == FailureKind::VersionChanged ||
           (attempt.receivedBytes && isResumable(attempt.failure.kind));
}

class MemorySink final : public BodySink {
public:
    bool begin() override
    {
        body.clear();
        return true;
    }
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
    QString reason = kindText();
    if (!server.isEmpty())
        reason += (kind == Kind::ConnectFailed || kind == Kind::ConnectTimeout
                       ? QStringLiteral(" to ")
                       : QStringLiteral(" for ")) +
                  server;
    return detail.isEmpty() ? reason : reason + QStringLiteral(": ") + detail;
}

bool RequestFailure::isMissingFile() const
{
    return kind == Kind::Status && (status == 404 || status == 410);
}

QString RequestFailure::kindText() const
{
    switch (kind) {
    case Kind::None: return QStringLiteral("no failure");
    case Kind::Cancelled: return QStringLiteral("cancelled");
    case Kind::ConnectFailed: return QStringLiteral("connect failed");
    case Kind::ConnectTimeout: return QStringLiteral("connect timeout");
    case Kind::Certificate: return QStringLiteral("certificate or TLS handshake refused");
    case Kind::ProxyRefused: return QStringLiteral("proxy refused");
    case Kind::ProxyAuthentication: return QStringLiteral("proxy authentication required");
    case Kind::Status: return QStringLiteral("status %1").arg(status);
    case Kind::TooLarge: return QStringLiteral("too large");
    case Kind::Stalled: return QStringLiteral("no data for too long");
    case Kind::TooSlow: return QStringLiteral("too slow");
    case Kind::BelowFloor: return QStringLiteral("too slow on average");
    case Kind::DeadlinePassed: return QStringLiteral("deadline passed");
    case Kind::NotTaken: return QStringLiteral("body not taken");
    case Kind::ForeignRedirect: return QStringLiteral("redirect to another server");
    case Kind::TooManyRedirects: return QStringLiteral("too many redirects");
    case Kind::Incomplete: return QStringLiteral("transfer incomplete");
    case Kind::VersionChanged: return QStringLiteral("file changed during the transfer");
    case Kind::Unframed: return QStringLiteral("no declared length");
    case Kind::Broken: break;
    }
    return QStringLiteral("transfer broken");
}

HttpsClient::HttpsClient(HttpsSettings settings) : httpsSettings(std::move(settings))
{
}

Response<QString> HttpsClient::getText(const QString& url, std::uint64_t maxBodyBytes) const
{
    QByteArray contentType;
    Response<QByteArray> bytes = getSmallBody(url, maxBodyBytes, contentType);
    if (!bytes.body)
        return {std::nullopt, std::move(bytes.failure)};
    QStringDecoder decoder(declaredEncoding(contentType));
    return {decoder.decode(*bytes.body), {}};
}

Response<QByteArray> HttpsClient::getBytes(const QString& url, std::uint64_t maxBodyBytes) const
{
    QByteArray contentType;
    return getSmallBody(url, maxBodyBytes, contentType);
}

Response<QByteArray> HttpsClient::getSmallBody(const QString& url, std::uint64_t maxBodyBytes,
                                               QByteArray& contentType) const
{
    MemorySink sink;
    BodyProgress progress;
    TransferLimits limits = limitsOf(httpsSettings, maxBodyBytes);
    limits.deadline = Clock::now() + httpsSettings.textDeadline;
    RequestFailure failure =
        runAttempt(QUrl(url), sink, progress, httpsSettings, limits, cancelFlag).failure;
    if (failure.kind != FailureKind::None)
        return {std::nullopt, std::move(failure)};
    contentType = progress.contentType;
    return {std::move(sink.body), {}};
}

RequestFailure HttpsClient::getStreamed(const QString& url, BodySink& sink) const
{
    BodyProgress progress;
    TransferLimits limits = limitsOf(httpsSettings, httpsSettings.maxFileBytes);
    limits.floorBytesPerSecond = httpsSettings.floorBytesPerSecond;
    limits.floorGrace = httpsSettings.floorGrace;
    const QUrl address(url);
    for (int resumes = 0;; ++resumes) {
        const AttemptResult attempt =
            runAttempt(address, sink, progress, httpsSettings, limits, cancelFlag);
        if (attempt.failure.kind == FailureKind::None || resumes == httpsSettings.maxResumes ||
            !isWorthAnotherRequest(attempt))
            return attempt.failure;
    }
}

}  // namespace quendix
