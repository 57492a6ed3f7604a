#pragma once
// Streams a body into a staging file beside its target ("<target>.quendix-update") and renames
// it over the target only on commit(), so a failure leaves the old file as it was and nothing
// behind. The staged content can be read back before that, e.g. to check a signature.

#include "https_client.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <functional>
#include <optional>

namespace quendix {

class FileReplacementSink final : public BodySink {
public:
    // `onResponseBegun` runs once a successful response has begun, before the file is opened.
    FileReplacementSink(QString targetPath, const std::function<void()>& onResponseBegun);
    // Removes the staging file unless it was committed.
    ~FileReplacementSink() override;
    FileReplacementSink(const FileReplacementSink&) = delete;
    FileReplacementSink& operator=(const FileReplacementSink&) = delete;

    bool begin() override;
    bool write(QByteArrayView piece) override;

    // The complete staged content, memory-mapped rather than read into memory; valid until
    // commit() or destruction. No value when it cannot be written out or mapped.
    std::optional<QByteArrayView> stagedContent();
    // Puts the staged content in place of the target.
    bool commit();

private:
    bool writeBlock();
    void discard();

    QString target;
    QFile staged;
    QByteArray block;
    const std::function<void()>& onResponseBegun;
    bool created = false;  // the staging file is ours to remove
    bool committed = false;
};

}  // namespace quendix
