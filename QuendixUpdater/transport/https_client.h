#pragma once
// HTTPS GET requests against the release server through Qt Network, with the server's
// certificate and host name verified and the operating system's proxy configuration
// followed. Every failure (no connection, a refused certificate or proxy, a status that is
// not 2xx, a time limit, a body over its cap, an incomplete transfer, a redirect to another
// server) comes back as "no response" together with why, for the error log; nothing throws.
//
// Requests run on the calling thread, which needs a Qt application object in the process:
// each call waits in a local event loop until its request has ended.

#include <QuendixUpdater/transport/release_transport.h>

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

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

class HttpsClient final : public ReleaseTransport {
public:
    static constexpr std::size_t maxPieceBytes = maxBodyPieceBytes;

    explicit HttpsClient(HttpsSettings settings = {});

    // The whole body decoded as text (by the declared charset, UTF-8 when none is declared),
    // or no body when no complete successful response arrived, the body is longer than
    // `maxBodyBytes` or the text deadline passed. At most `maxBodyBytes` are ever buffered.
    [[nodiscard]] Response<QString> getText(const QString& url,
                                            std::uint64_t maxBodyBytes) const override;

    // As getText, with the body's bytes as they came (for content whose signature is checked).
    [[nodiscard]] Response<QByteArray> getBytes(const QString& url,
                                                std::uint64_t maxBodyBytes) const override;

    // Streams the body into `sink`; Kind::None only when the whole body arrived and the sink
    // took every piece. The sink sees nothing of a response that is not a success, nor of one that
    // declares a length over the file cap; a body that grows beyond the cap fails there. A
    // transfer that breaks after bytes arrived is resumed with a range request (the sink
    // keeps what it has) or, where the server cannot continue it or the file has changed
    // meanwhile, begun again.
    [[nodiscard]] RequestFailure getStreamed(const QString& url, BodySink& sink) const override;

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
