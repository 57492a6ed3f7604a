#pragma once
// The lines that frame every update run in the error log, so that an administrator tells
// this run's lines from an older run's, and the line that names a rejected statement.

#include <QDateTime>
#include <QString>

namespace quendix {

// Every framing line starts with one of these.
inline constexpr char16_t runStartedPrefix[] = u"update run started ";
inline constexpr char16_t runEndedPrefix[] = u"update run ended ";

// The versions a line names, as version texts.
struct RunVersions {
    QString installed;  // installed when the run started
    QString offered;    // the release on offer
};

// "update run started <UTC time>: installed 1.4, offered 1.5"
QString runStartedLine(const QDateTime& time, const RunVersions& versions);

// "update run ended <UTC time>: installed 1.4, offered 1.5: installed 1.5"
QString runInstalledLine(const QDateTime& time, const RunVersions& versions,
                         const QString& nowInstalled);

// How much of a refused run stays: nothing in the usual case; a commit that was cut short
// is completed by the next start.
enum class RunLeftOver { InstallationUnchanged, CompletedByNextStart };

// "update run ended <UTC time>: installed 1.4, offered 1.5: refused with count 1000,
// installation unchanged; first cause: <the run's first failure line>"
QString runRefusedLine(const QDateTime& time, const RunVersions& versions, int count,
                       RunLeftOver leftOver, const QString& firstCause);

// Follows "main DB error" or "DB sy error": "rejected in dbs/x.sql, release 1.5, SQLite:
// <text>; statement: <its first 200 characters, "..." when longer>", control characters as
// \xNN so that it stays one line.
QString rejectedStatementLine(const QString& database, const QString& release,
                              const QString& sqliteText, const QString& statement);

// How many characters of a rejected statement the line shows.
inline constexpr int loggedStatementChars = 200;

}  // namespace quendix
