#pragma once
// HTTPS GET requests against the release server, with the server's certificate and host
// name verified. Every failure (no connection, a refused certificate, a status that is not
// 2xx, a time limit, a broken transfer, a redirect to another host) comes back as
// "no response"; nothing throws.

#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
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

    // The whole body decoded as text (by the declared charset, UTF-8 when none is declared),
    // or no value when no successful response arrived.
    [[nodiscard]] std::optional<QString> getText(const QString& url) const;

    // Streams the body into `sink`; true only when the whole body arrived and the sink took
    // every piece. The sink sees nothing of a response that is not a success.
    [[nodiscard]] bool getStreamed(const QString& url, BodySink& sink) const;

    [[nodiscard]] const HttpsSettings& settings() const { return httpsSettings; }

    // Once `flag` is set (from any thread), the request under way ends as a failure within
    // about a second, and later requests fail at once. The flag must outlive the client.
    void setCancelFlag(const std::atomic<bool>* flag) { cancelFlag = flag; }

private:
    HttpsSettings httpsSettings;
    const std::atomic<bool>* cancelFlag = nullptr;
};

}  // namespace quendix
