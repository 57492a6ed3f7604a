/*
 * Moves a test into an empty directory nested in a temporary one, with helpers that list, read,
 * write and generate files.
 */
#include "scratch_directory.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace quendix::testing {

ScratchWorkingDirectory::ScratchWorkingDirectory() : previous(QDir::currentPath())
{
    // Stops at the first failure, leaving the working directory unchanged.
    valid = outside.isValid() && QDir(outside.path()).mkdir(QStringLiteral("work")) &&
            QDir::setCurrent(outside.filePath(QStringLiteral("work")));
}

ScratchWorkingDirectory::~ScratchWorkingDirectory()
{
    // Runs before the member outside deletes its tree; Windows won't remove a current directory.
    QDir::setCurrent(previous);
}

QStringList ScratchWorkingDirectory::entries(const QString& root)
{
    QStringList found;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(base.relativeFilePath(it.next()));
    // The locks that keep runs and programs apart stay, empty, once a run has taken them.
    found.removeAll(QStringLiteral("update.lock"));
    // Compares whole relative paths, so a lock in a subdirectory stays listed.
    found.removeAll(QStringLiteral("quendix.lock"));
    found.sort();
    return found;
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

QByteArray patternBytes(qsizetype size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // As 131 is odd, each block of 256 holds every byte value once; i >> 8 shifts the next block.
    // Seed 'o' (111) gives 111 at 0, 242 at 1, 112 at 256.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + (i >> 8) + seed) & 0xFF);
    return bytes;
}

}  // namespace quendix::testing
