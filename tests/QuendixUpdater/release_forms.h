#pragma once
// Cheaper forms of a release's executable as tools/make-patches.sh makes them with the zstd
// command: one frame with content size and checksum, a patch with its base as prefix.

#include <QByteArray>
#include <QString>

namespace quendix::testing {

QByteArray zstdFrame(const QByteArray& content, const QByteArray& prefix = {}, int level = 19);
QString sha256Hex(const QByteArray& content);

// Description lines ("releases/<v>/Quendix.exe.forms"), paths relative to the release folder.
QByteArray targetLine(const QByteArray& executable);
QByteArray compressedLine(const QString& path, const QByteArray& frame);
QByteArray patchLine(const QString& path, const QByteArray& frame, const QByteArray& base);

// A new executable close to `base`, as a small change of its code makes it.
QByteArray nearbyExecutable(const QByteArray& base);

}  // namespace quendix::testing
