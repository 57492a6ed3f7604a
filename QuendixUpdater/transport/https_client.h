#pragma once
// HTTPS GET requests against the release server through Qt Network, with the server's
// certificate and host name verified and the operating system's proxy configuration
// followed. Every failure (no connection, a refused certificate or proxy, a status that is
// not 2xx, a time limit, a body over its cap, an incomplete transfer, a redirect to another
// server) comes back as "no response" together with why, for the error log; nothing throws.
//
// Requests run on the calling thread, which needs a Qt application object in the process:
// each call waits in a local event loop until its request has ended.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace quendix {

struct HttpsSettings {
    // PEM certificates of the authorities that alone are trusted; empty: the system's store.
    // A text without one readable certificate trusts nobody.
    QByteArray caCertificates;
    // Connecting, proxy tunnel and TLS handshake included, must finish within this time.
    std::chrono::milliseconds connectTimeout{10'000};
    // Once connected, a transfer that moves no byte for this long is given up.
    std::chrono::milliseconds stallTimeout{30'000};
    // Once connected, a transfer that moves fewer than minimumBytesPerSecond on average over
    // a window of minimumSpeedWindow is given up: a server that drips keeps no run alive.
    std::uint64_t minimumBytesPerSecond = 1024;
    std::chrono::milliseconds minimumSpeedWindow{30'000};
    // Whole request of a small text file (getText, getBytes), connecting included.
    std::chrono::milliseconds textDeadline{60'000};
    // Cap of a streamed body (data files, the executable); a larger body is no response.
    std::uint64_t maxFileBytes = std::uint64_t{2} << 30;
    // A streamed body must average at least this many bytes per second from its first
    // request on, once the grace time has passed: a trickle just above the window's minimum
    // cannot keep a run going for days.
    std::uint64_t floorBytesPerSecond = 16 * 1024;
    std::chrono::milliseconds floorGrace{60'000};
    // How often a streamed body that broke after bytes arrived is asked for again.
    int maxResumes = 3;
};

// Why a request came back without response.
struct RequestFailure {
    enum class Kind {
        None,
        Cancelled,
        ConnectFailed,
        ConnectTimeout,
        Certificate,  // certificate or TLS handshake refused; `detail` says why
        ProxyRefused,
        ProxyAuthentication,  // the proxy wants credentials, which the updater never gives
        Status,
        TooLarge,
        Stalled,
        TooSlow,
        BelowFloor,  // a streamed body's average since its first request is below the floor
        DeadlinePassed,
        NotTaken,         // the sink refused a piece
        ForeignRedirect,  // a redirect away from the release server's scheme, host or port
        TooManyRedirects,
        Incomplete,      // the connection ended before the body did
        VersionChanged,  // a resume was answered with the rest of another version of the file
        Unframed,        // neither a declared length nor chunks: where the body ends is unknown
        Broken,
    };
    RequestFailure() = default;
    // Implicit, so that a kind alone reads as its failure.
    RequestFailure(Kind kind, long status = 0, QString detail = {})
        : kind(kind), status(status), detail(std::move(detail))
    {
    }

    Kind kind = Kind::None;
    long status = 0;  // the HTTP status, for Kind::Status
    // The TLS library's reasons for Kind::Certificate; Qt Network's text of the error for a
    // connection or proxy refused or a broken transfer.
    QString detail;
    // "host:port" of the server a connection or a proxy tunnel was refused to, so that the
    // log says what a firewall or proxy must let through.
    QString server;

    // A short English reason for the error log, e.g. "status 404", with " to " (a proxy's:
    // " for ") and the server and ": " and the detail when there are, e.g. "connect failed to
    // 127.0.0.1:8443: Connection refused", "proxy refused for releases.example.org:443: …".
    [[nodiscard]] QString text() const;
    // The server answered that it has no such file (404, 410).
    [[nodiscard]] bool isMissingFile() const;

private:
    [[nodiscard]] QString kindText() const;
};

// A small file's body, or why none came.
template <typename Body>
struct Response {
    std::optional<Body> body;
    RequestFailure failure;  // Kind::None exactly when `body` holds a value
};

// Receives the body of a successful (2xx) response while it arrives.
class BodySink {
public:
    virtual ~BodySink() = default;
    // A body begins with its first byte: success status, headers complete. It may begin
    // again when a broken transfer is answered anew in full; the sink then starts over.
    // False cancels the request.
    virtual bool begin() = 0;
    // The next piece of the body, at most HttpsClient::maxPieceBytes long. False cancels.
    virtual bool write(QByteArrayView piece) = 0;
    // Room for a whole body of `size` bytes, asked for right after begin() by a producer that
    // writes the body in place (a decoder then needs no buffer of its own). Each finished
    // piece still goes to write(), as a view of the room at the next offset. None where the
    // sink gives no room; a transfer never asks.
    virtual std::optional<std::span<char>> roomFor(std::uint64_t /*size*/) { return std::nullopt; }
};

class HttpsClient {
public:
    static constexpr std::size_t maxPieceBytes = 10240;

    explicit HttpsClient(HttpsSettings settings = {});

    // The whole body decoded as text (by the declared charset, UTF-8 when none is declared),
    // or no body when no complete successful response arrived, the body is longer than
    // `maxBodyBytes` or the text deadline passed. At most `maxBodyBytes` are ever buffered.
    [[nodiscard]] Response<QString> getText(const QString& url, std::uint64_t maxBodyBytes) const;

    // As getText, with the body's bytes as they came (for content whose signature is checked).
    [[nodiscard]] Response<QByteArray> getBytes(const QString& url,
                                                std::uint64_t maxBodyBytes) const;

    // Streams the body into `sink`; Kind::None only when the whole body arrived and the sink
    // took every piece. The sink sees nothing of a response that is not a success, nor of one that
    // declares a length over the file cap; a body that grows beyond the cap fails there. A
    // transfer that breaks after bytes arrived is resumed with a range request (the sink
    // keeps what it has) or, where the server cannot continue it or the file has changed
    // meanwhile, begun again.
    [[nodiscard]] RequestFailure getStreamed(const QString& url, BodySink& sink) const;

    [[nodiscard]] const HttpsSettings& settings() const { return httpsSettings; }

    // Once `flag` is set (from any thread), the request under way ends as a failure within
    // a fraction of a second, and later requests fail at once. The flag must outlive the
    // client.
    void setCancelFlag(const std::atomic<bool>* flag) { cancelFlag = flag; }

private:
    [[nodiscard]] Response<QByteArray> getSmallBody(const QString& url, std::uint64_t maxBodyBytes,
                                                    QByteArray& contentType) const;

    HttpsSettings httpsSettings;
    const std::atomic<bool>* cancelFlag = nullptr;
};

}  // namespace quendix
