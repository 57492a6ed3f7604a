/*
 * Turns an installation into a map from relative path to text, so that tests can compare its state
 * before and after a run. Databases are recorded by a dump of their schema and rows, since equal
 * content can be laid out differently in the file; other files are recorded by a digest. SQLite's
 * journals and the lock files are left out. snapshotDifference then names the paths on which two
 * such maps disagree.
 */
#include "installation_snapshot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <sqlite3.h>

#include <set>

namespace quendix::testing {

namespace {

// Gives one string per row, its cells joined by "|": the values 1, NULL and "x" become "1|NULL|x".
// A statement that cannot be prepared yields its error as the only row, so the failure shows in
// the dump and does not pass for an empty table.
QStringList rows(sqlite3* db, const QByteArray& sql)
{
    QStringList result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return {QStringLiteral("<error: %1>").arg(QString::fromUtf8(sqlite3_errmsg(db)))};
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList cells;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            cells << (text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
        }
        result << cells.join(u'|');
    }
    sqlite3_finalize(statement);
    return result;
}

QString fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

bool isDatabase(const QString& relativePath)
{
    return relativePath.startsWith(QStringLiteral("dbs/")) &&
           relativePath.endsWith(QStringLiteral(".sql"));
}

// SQLite's own rollback journal: a killed transaction may leave one that holds nothing to
// undo, which SQLite reuses with the next write; it is never part of what anyone reads.
bool isSqliteJournal(const QString& relativePath)
{
    return relativePath.startsWith(QStringLiteral("dbs/")) &&
           relativePath.endsWith(QStringLiteral(".sql-journal"));
}

// The locks that keep runs and programs apart: empty files that hold no release.
bool isLockFile(const QString& relativePath)
{
    return relativePath == QStringLiteral("update.lock") ||
           relativePath == QStringLiteral("quendix.lock");
}

}  // namespace

// Opened for writing because SQLite may have to roll back a journal left by a killed transaction
// before it can read. Without the create flag, a missing file is an error and is not made.
QString databaseDump(const QString& path)
{
    sqlite3* db = nullptr;
    QStringList dump;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        // A failed open usually still hands out a handle, which has to be closed; closing a null
        // one does nothing.
        sqlite3_close(db);
        return QStringLiteral("<cannot open>");
    }
    dump << rows(db, "SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    for (const QString& table :
         rows(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
        QStringList content = rows(db, "SELECT * FROM \"" + table.toUtf8() + "\"");
        // Without ORDER BY the order of rows is not defined, so they are sorted to make equal
        // tables give equal text.
        content.sort();
        dump << QStringLiteral("-- ") + table << content;
    }
    sqlite3_close(db);
    return dump.join(u'\n');
}

InstallationSnapshot snapshotInstallation(const QString& root)
{
    const QDir base(root);
    QStringList databases;
    QDirIterator databaseFiles(base.filePath(QStringLiteral("dbs")), {QStringLiteral("*.sql")},
                               QDir::Files);
    while (databaseFiles.hasNext())
        databases << databaseFiles.next();
    InstallationSnapshot snapshot;
    for (const QString& database : databases)
        snapshot[base.relativeFilePath(database)] = databaseDump(database);
    // Hidden takes in names that begin with a dot. Directories get no entry of their own, so an
    // empty folder does not show in a snapshot.
    QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = base.relativeFilePath(path);
        if (!isDatabase(relative) && !isSqliteJournal(relative) && !isLockFile(relative))
            snapshot[relative] = fileDigest(path);
    }
    return snapshot;
}

// Empty when both are equal. With a and b expected, and a changed b and a new c found, the lines
// are "a: missing", "b: differs" and "c: not expected", in the sorted order of the set.
QString snapshotDifference(const InstallationSnapshot& expected, const InstallationSnapshot& actual)
{
    std::set<QString> paths;
    for (const auto& [path, value] : expected)
        paths.insert(path);
    for (const auto& [path, value] : actual)
        paths.insert(path);
    QStringList lines;
    for (const QString& path : paths) {
        const auto wanted = expected.find(path);
        const auto found = actual.find(path);
        if (wanted == expected.end())
            lines << path + QStringLiteral(": not expected");
        else if (found == actual.end())
            lines << path + QStringLiteral(": missing");
        else if (wanted->second != found->second)
            lines << path + QStringLiteral(": differs");
    }
    return lines.join(u'\n');
}

}  // namespace quendix::testing
