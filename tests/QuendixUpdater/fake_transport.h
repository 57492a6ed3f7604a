#pragma once
// A release server in memory for the fetcher and the steps built on it: each address gives
// a canned answer, and every request is recorded. Bodies reach a sink as the HTTPS client
// hands them on: begin(), then pieces of at most maxBodyPieceBytes; roomFor() is never asked.

#include <QuendixUpdater/release/release_repository.h>
#include <QuendixUpdater/transport/release_transport.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>

namespace quendix::testing {

class MinisignTool;

class FakeTransport final : public ReleaseTransport {
public:
    // Addresses of the fake release base, for a fetcher and for serve() alike.
    static const ReleaseAddresses& addresses();

    // The file at `repositoryPath` answers with `body`.
    void serve(const QString& repositoryPath, QByteArray body);
    // It answers with `failure` before any byte of a body.
    void fail(const QString& repositoryPath, RequestFailure failure);
    // Its body breaks off after `bytes` with `failure` (a connection lost, a stall).
    void breakAfter(const QString& repositoryPath, QByteArray body, qsizetype bytes,
                    RequestFailure failure = RequestFailure::Kind::Incomplete);
    // Serves `content` and its signature by `tool`, whose trusted comment names `signedPath`
    // (the path itself by default), in the legacy form if asked. False when minisign failed.
    bool serveSigned(const MinisignTool& tool, const QString& repositoryPath,
                     const QByteArray& content, const QString& signedPath = {},
                     bool legacy = false);

    // A streamed body larger than this fails as the client's file cap does, before the sink
    // sees it.
    std::uint64_t maxFileBytes = std::uint64_t{1} << 30;

    // Every address asked for, in order.
    [[nodiscard]] const QStringList& requested() const { return requests; }
    // The repository paths asked for, in order.
    [[nodiscard]] QStringList requestedPaths() const;

    [[nodiscard]] Response<QString> getText(const QString& url,
                                            std::uint64_t maxBodyBytes) const override;
    [[nodiscard]] Response<QByteArray> getBytes(const QString& url,
                                                std::uint64_t maxBodyBytes) const override;
    [[nodiscard]] RequestFailure getStreamed(const QString& url, BodySink& sink) const override;

private:
    struct Answer {
        QByteArray body;
        RequestFailure failure;                // Kind::None: the whole body arrives
        std::optional<qsizetype> breaksAfter;  // bytes of the body before `failure`
    };

    [[nodiscard]] const Answer& answerFor(const QString& url) const;

    std::map<QString, Answer> answers;
    mutable QStringList requests;
};

}  // namespace quendix::testing
