#pragma once
// Streams a body into a file staged beside its target ("<target>.quendix-update"), or lets a
// producer write it there in place, through a mapping of the file. Nothing replaces the
// target here: the update run's commit does that. Until finish() has kept it, the staged file
// is removed when the sink goes, so partial work never stays. Its content can be read back
// before that, e.g. to check a signature over the whole file.

#include <QuendixUpdater/transport/release_transport.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace quendix {

class StagedFileSink final : public BodySink {
public:
    // `onResponseBegun` runs once the first successful response has begun, before the file is
    // opened; a body that begins again empties the file and announces nothing. Log lines name
    // the file as `shownPath` (relative to the installation), or as `stagedPath`.
    StagedFileSink(const QString& stagedPath, std::function<void()> onResponseBegun);
    StagedFileSink(const QString& stagedPath, QString shownPath,
                   std::function<void()> onResponseBegun);
    ~StagedFileSink() override;
    StagedFileSink(const StagedFileSink&) = delete;
    StagedFileSink& operator=(const StagedFileSink&) = delete;

    bool begin() override;
    bool write(QByteArrayView piece) override;
    // The whole file, `size` bytes, mapped for writing; only before anything was written.
    std::optional<std::span<char>> roomFor(std::uint64_t size) override;

    // The complete staged content, memory-mapped rather than read into memory; valid until
    // finish() or destruction. No value when it cannot be written out or mapped.
    std::optional<QByteArrayView> stagedContent();
    // Writes out the rest, closes and syncs the file, and keeps it for the commit. A file
    // given as room is kept only when write() has taken all of it.
    bool finish();

    // The first line the sink logged because the file could not be written, created, mapped or
    // synced; none while nothing failed.
    [[nodiscard]] const std::optional<QString>& failure() const { return failureLine; }

private:
    bool writeBlock();
    bool writeZeros(std::uint64_t size);
    void logFailure(int cause, const QString& action = QStringLiteral("write"));
    void note(QString line);

    QFile staged;
    QString shownPath;
    std::optional<QString> failureLine;
    QByteArray block;
    std::function<void()> onResponseBegun;
    std::optional<std::span<char>> room;
    qsizetype placed = 0;  // the bytes of the room that write() has taken
    bool kept = false;
};

}  // namespace quendix
