#pragma once
// A fresh working directory per test: the updater works relative to it.

#include "qstring_printer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quendix::testing {

// Makes <temp>/work the working directory until destroyed; <temp> itself is "outside".
class ScratchWorkingDirectory {
public:
    ScratchWorkingDirectory();
    ~ScratchWorkingDirectory();
    ScratchWorkingDirectory(const ScratchWorkingDirectory&) = delete;
    ScratchWorkingDirectory& operator=(const ScratchWorkingDirectory&) = delete;

    [[nodiscard]] bool isValid() const { return valid; }
    [[nodiscard]] QString outsidePath() const { return outside.path(); }
    // Every file and directory below `root` (the working directory by default), sorted,
    // without the lock files "update.lock" and "quendix.lock".
    [[nodiscard]] static QStringList entries(const QString& root = QStringLiteral("."));

private:
    QTemporaryDir outside;
    QString previous;
    bool valid = false;
};

QByteArray fileContent(const QString& path);  // "<missing>" when it cannot be read
void writeFile(const QString& path, const QByteArray& content);
// Deterministic bytes that differ from position to position.
QByteArray patternBytes(qsizetype size, char seed);

}  // namespace quendix::testing
