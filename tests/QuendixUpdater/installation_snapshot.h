#pragma once
// What a user or the planning program sees of an installation: a digest of every file and,
// for every database below "dbs/", its schema and rows. Two snapshots are equal exactly when
// the installations show the same release.

#include <QString>

#include <map>
#include <ostream>

namespace quendix::testing {

// Path below `root` → SHA-256 of the file, or for "dbs/*.sql" the database's dump. Opening
// a database first lets SQLite undo a transaction that a killed process left; its rollback
// journals are left out.
using InstallationSnapshot = std::map<QString, QString>;

InstallationSnapshot snapshotInstallation(const QString& root = QStringLiteral("."));

// Schema and rows of every table, in a stable order; the update marker is left out.
QString databaseDump(const QString& path);

// The entries in which two snapshots differ, one per line.
QString snapshotDifference(const InstallationSnapshot& expected,
                           const InstallationSnapshot& actual);

}  // namespace quendix::testing
