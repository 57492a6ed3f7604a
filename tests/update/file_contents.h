#pragma once
// A file of the test's installation written, or read back, in one call.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace quendix::testing {

inline void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// "<missing>" for a file that cannot be read, so a comparison names what is wrong.
inline QByteArray content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace quendix::testing
