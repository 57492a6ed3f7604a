/*
 * Keeps one prepared answer per full URL in a map, filled by the setters from repository paths and
 * read by the three request methods through one lookup that also logs the URL. Text requests go
 * through the byte request, so both share its size limit and failures. Streamed requests feed a
 * sink piece by piece and can fail partway through a body. Answers must be set before the request
 * that needs them.
 */
#include "fake_transport.h"

#include "minisign_tool.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>

namespace quendix::testing {

namespace {

const QString baseUrl = QStringLiteral("https://releases.invalid/quendix/releases");

}  // namespace

const ReleaseAddresses& FakeTransport::addresses()
{
    static const ReleaseAddresses fake(baseUrl);
    return fake;
}

void FakeTransport::serve(const QString& repositoryPath, QByteArray body)
{
    // Assignment replaces an earlier answer for the same path, so the last of serve(), fail() and
    // breakAfter() wins.
    answers[addresses().repositoryFile(repositoryPath)] = {std::move(body), {}, std::nullopt};
}

void FakeTransport::fail(const QString& repositoryPath, RequestFailure failure)
{
    answers[addresses().repositoryFile(repositoryPath)] = {{}, std::move(failure), std::nullopt};
}

void FakeTransport::breakAfter(const QString& repositoryPath, QByteArray body, qsizetype bytes,
                               RequestFailure failure)
{
    answers[addresses().repositoryFile(repositoryPath)] = {std::move(body), std::move(failure),
                                                           bytes};
}

bool FakeTransport::serveSigned(const MinisignTool& tool, const QString& repositoryPath,
                                const QByteArray& content, const QString& signedPath, bool legacy)
{
    // Served before signing, so when this method returns false the content is still there without
    // a new signature.
    serve(repositoryPath, content);
    const QTemporaryDir directory;
    const QString file = directory.filePath(QStringLiteral("signed"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
        return false;
    // Closing flushes the buffered bytes, so the tool reads the whole content from the file.
    out.close();
    const QByteArray signature = tool.signature(
        file, tool.trustedCommentFor(signedPath.isEmpty() ? repositoryPath : signedPath), legacy);
    if (signature.isEmpty())
        return false;
    serve(repositoryPath + QStringLiteral(".minisig"), signature);
    return true;
}

QStringList FakeTransport::requestedPaths() const
{
    const QString root = addresses().repositoryFile(QString());
    QStringList paths;
    for (const QString& url : requests)
        paths.append(url.startsWith(root) ? url.mid(root.size()) : url);
    return paths;
}

const FakeTransport::Answer& FakeTransport::answerFor(const QString& url) const
{
    requests.append(url);
    // Static because a reference to it is returned; an address without an answer gives status 404.
    static const Answer missing{{}, {RequestFailure::Kind::Status, 404}, std::nullopt};
    const auto found = answers.find(url);
    return found == answers.end() ? missing : found->second;
}

Response<QString> FakeTransport::getText(const QString& url, std::uint64_t maxBodyBytes) const
{
    Response<QByteArray> bytes = getBytes(url, maxBodyBytes);
    if (!bytes.body)
        return {std::nullopt, std::move(bytes.failure)};
    return {QString::fromUtf8(*bytes.body), {}};
}

Response<QByteArray> FakeTransport::getBytes(const QString& url, std::uint64_t maxBodyBytes) const
{
    const Answer& answer = answerFor(url);
    // A body set to break off yields only its failure here, never a partial body.
    if (answer.failure.kind != RequestFailure::Kind::None)
        return {std::nullopt, answer.failure};
    if (static_cast<std::uint64_t>(answer.body.size()) > maxBodyBytes)
        return {std::nullopt, RequestFailure::Kind::TooLarge};
    return {answer.body, {}};
}

RequestFailure FakeTransport::getStreamed(const QString& url, BodySink& sink) const
{
    const Answer& answer = answerFor(url);
    // A failure with a break point goes on, since its first bytes must still reach the sink.
    if (answer.failure.kind != RequestFailure::Kind::None && !answer.breaksAfter)
        return answer.failure;
    if (static_cast<std::uint64_t>(answer.body.size()) > maxFileBytes)
        return RequestFailure::Kind::TooLarge;
    if (!sink.begin())
        return RequestFailure::Kind::NotTaken;
    // With a 10-byte body, a break after 4 hands on 4 bytes; a break after 20 hands on all 10, and
    // the failure still follows.
    const qsizetype end =
        answer.breaksAfter ? std::min(*answer.breaksAfter, answer.body.size()) : answer.body.size();
    constexpr auto pieceBytes = static_cast<qsizetype>(maxBodyPieceBytes);
    // An empty body gets begin() but no write().
    for (qsizetype at = 0; at < end; at += pieceBytes)
        if (!sink.write(QByteArrayView(answer.body).sliced(at, std::min(pieceBytes, end - at))))
            return RequestFailure::Kind::NotTaken;
    return answer.breaksAfter ? answer.failure : RequestFailure();
}

}  // namespace quendix::testing
