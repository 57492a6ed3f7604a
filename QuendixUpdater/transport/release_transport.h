#pragma once
// What fetching release files needs from a transport: a small body whole, or a large one
// streamed into a sink. HttpsClient is the real one; tests give canned answers.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace quendix {

// A streamed body reaches its sink in pieces of at most this size.
inline constexpr std::size_t maxBodyPieceBytes = 10240;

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
    // The next piece of the body, at most maxBodyPieceBytes long. False cancels.
    virtual bool write(QByteArrayView piece) = 0;
    // Room for a whole body of `size` bytes, asked for right after begin() by a producer that
    // writes the body in place (a decoder then needs no buffer of its own). Each finished
    // piece still goes to write(), as a view of the room at the next offset. None where the
    // sink gives no room; a transfer never asks.
    virtual std::optional<std::span<char>> roomFor(std::uint64_t /*size*/) { return std::nullopt; }
};

class ReleaseTransport {
public:
    virtual ~ReleaseTransport() = default;

    // The whole body decoded as text (by the declared charset, UTF-8 when none is declared),
    // or no body when no complete successful response arrived or it is longer than
    // `maxBodyBytes`.
    [[nodiscard]] virtual Response<QString> getText(const QString& url,
                                                    std::uint64_t maxBodyBytes) const = 0;
    // As getText, with the body's bytes as they came (for content whose signature is checked).
    [[nodiscard]] virtual Response<QByteArray> getBytes(const QString& url,
                                                        std::uint64_t maxBodyBytes) const = 0;
    // Streams the body into `sink`: begin(), then pieces of at most maxBodyPieceBytes; never
    // roomFor(). Kind::None only when the whole body arrived and the sink took every piece.
    [[nodiscard]] virtual RequestFailure getStreamed(const QString& url, BodySink& sink) const = 0;

protected:
    ReleaseTransport() = default;
    ReleaseTransport(const ReleaseTransport&) = default;
    ReleaseTransport& operator=(const ReleaseTransport&) = default;
};

}  // namespace quendix
