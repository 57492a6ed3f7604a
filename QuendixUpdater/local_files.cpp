#include "local_files.h"

#include "https_client.h"

#include <QFile>
#include <QSaveFile>

#include <filesystem>
#include <string>
#include <system_error>

namespace quendix {

namespace {

std::filesystem::path toPath(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Pieces arrive at up to 10 KiB; they are gathered into blocks of a fixed size before they
// are written, which saves system calls while memory stays the same for any file size.
class FileReplacementSink final : public BodySink {
public:
    FileReplacementSink(const QString& path, const std::function<void()>& onResponseBegun)
        : file(path), onResponseBegun(onResponseBegun) {}

    bool begin() override {
        onResponseBegun();
        block.reserve(blockBytes);
        return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool write(QByteArrayView piece) override {
        block.append(piece);
        return block.size() + static_cast<qsizetype>(HttpsClient::maxPieceBytes) <= blockBytes || writeBlock();
    }
    // Unless committed, QSaveFile removes its temporary file when it is destroyed.
    bool commit() { return file.isOpen() && writeBlock() && file.commit(); }

private:
    static constexpr qsizetype blockBytes = 128 * 1024;

    bool writeBlock() {
        const bool written = file.write(block) == block.size();
        block.resize(0);  // keeps the capacity
        return written;
    }

    QSaveFile file;
    QByteArray block;
    const std::function<void()>& onResponseBegun;
};

}  // namespace

bool createDirectories(const QString& path) {
    const std::filesystem::path directory = toPath(path);
    if (directory.empty() || directory == ".")
        return true;
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    return !error && std::filesystem::is_directory(directory, error);
}

std::optional<QString> readTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

bool replaceFile(const QString& path, QByteArrayView content) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content.data(), content.size()) == content.size() &&
           file.commit();
}

bool downloadFile(const HttpsClient& client, const QString& url, const QString& path,
                  const std::function<void()>& onResponseBegun) {
    FileReplacementSink sink(path, onResponseBegun);
    return client.getStreamed(url, sink) && sink.commit();
}

}  // namespace quendix
