#pragma once
// HTTPS GET requests against the release server, with the server's certificate and host
// name verified. Every failure (no connection, a refused certificate, a status that is not
// 2xx, a time limit, a body over its cap, a broken transfer, a redirect to another host)
// comes back as "no response"; nothing throws. The client keeps why its last request
// failed, for the error log.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace quendix {

struct HttpsSettings {
    // PEM file whose authorities alone are trusted; none: the system's authorities.
    std::optional<std::filesystem::path> caFile;
    // Connecting, TLS handshake included, must finish within this time.
    std::chrono::milliseconds connectTimeout{10'000};
    // Once connected, a transfer that moves no byte for this long is given up.
    std::chrono::milliseconds stallTimeout{30'000};
    // Once connected, a transfer that moves fewer than minimumBytesPerSecond on average over
    // a window of minimumSpeedWindow is given up: a server that drips keeps no run alive.
    std::uint64_t minimumBytesPerSecond = 1024;
    std::chrono::milliseconds minimumSpeedWindow{30'000};
    // Whole request of a small text file (getText), connecting included.
    std::chrono::milliseconds textDeadline{60'000};
    // Cap of a streamed body (data files, the executable); a larger body is no response.
    std::uint64_t maxFileBytes = std::uint64_t{2} << 30;
};

// Why a request came back without response.
struct RequestFailure {
    enum class Kind {
        None,
        Cancelled,
        ConnectFailed,
        ConnectTimeout,
        Certificate,
        Status,
        TooLarge,
        Stalled,
        TooSlow,
        DeadlinePassed,
        NotTaken,         // the sink refused a piece
        ForeignRedirect,  // a redirect away from the release server's host
        NoLibcurl,        // libcurl could not be loaded: no request can be made
        Broken,
    };
    Kind kind = Kind::None;
    long status = 0;  // the HTTP status, for Kind::Status

    // A short English reason for the error log, e.g. "status 404".
    [[nodiscard]] QString text() const;
};

// Receives the body of a successful (2xx) response while it arrives.
class BodySink {
public:
    virtual ~BodySink() = default;
    // The response has begun: success status, headers complete. False cancels the request.
    virtual bool begin() = 0;
    // The next piece of the body, at most HttpsClient::maxPieceBytes long. False cancels.
    virtual bool write(QByteArrayView piece) = 0;
};

class HttpsClient {
public:
    static constexpr std::size_t maxPieceBytes = 10240;

    explicit HttpsClient(HttpsSettings settings = {});

    // Loads libcurl, which the first request does anyway; false when it cannot be loaded, and
    // then every request fails with Kind::NoLibcurl.
    static bool loadLibrary();

    // The whole body decoded as text (by the declared charset, UTF-8 when none is declared),
    // or no value when no successful response arrived, the body is longer than
    // `maxBodyBytes` or the text deadline passed. At most `maxBodyBytes` are ever buffered.
    [[nodiscard]] std::optional<QString> getText(const QString& url,
                                                 std::uint64_t maxBodyBytes) const;

    // As getText, with the body's bytes as they came (for content whose signature is checked).
    [[nodiscard]] std::optional<QByteArray> getBytes(const QString& url,
                                                     std::uint64_t maxBodyBytes) const;

    // Streams the body into `sink`; true only when the whole body arrived and the sink took
    // every piece. The sink sees nothing of a response that is not a success, nor of one that
    // declares a length over the file cap; a body that grows beyond the cap fails there.
    [[nodiscard]] bool getStreamed(const QString& url, BodySink& sink) const;

    // Why the last request of this client failed; Kind::None after a success. The client is
    // used by one thread at a time.
    [[nodiscard]] RequestFailure lastFailure() const { return failure; }

    [[nodiscard]] const HttpsSettings& settings() const { return httpsSettings; }

    // Once `flag` is set (from any thread), the request under way ends as a failure within
    // about a second, and later requests fail at once. The flag must outlive the client.
    void setCancelFlag(const std::atomic<bool>* flag) { cancelFlag = flag; }

private:
    [[nodiscard]] std::optional<QByteArray> getSmallBody(const QString& url,
                                                         std::uint64_t maxBodyBytes,
                                                         QByteArray& contentType) const;

    HttpsSettings httpsSettings;
    const std::atomic<bool>* cancelFlag = nullptr;
    mutable RequestFailure failure;
};

}  // namespace quendix
