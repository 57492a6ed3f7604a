/*
 * Builds the texts of the lines that open and close an update run and of the line for a rejected
 * statement. It writes nothing itself; each function returns one text for its caller to log. The
 * run lines share one frame, so the start and end of a run carry the same version texts.
 */
#include <QuendixUpdater/log/run_log.h>

#include <quendix/update/update_log.h>

namespace quendix {

namespace {

// The time is turned to UTC first, so 14:05 at +02:00 is shown as 12:05:00Z and lines compare
// across time zones.
QString framed(const char16_t* prefix, const QDateTime& time, const RunVersions& versions)
{
    return QString::fromUtf16(prefix) + time.toUTC().toString(Qt::ISODate) +
           QStringLiteral(": installed ") + versions.installed + QStringLiteral(", offered ") +
           versions.offered;
}

}  // namespace

QString runStartedLine(const QDateTime& time, const RunVersions& versions)
{
    return framed(runStartedPrefix, time, versions);
}

QString runInstalledLine(const QDateTime& time, const RunVersions& versions,
                         const QString& nowInstalled)
{
    return framed(runEndedPrefix, time, versions) + QStringLiteral(": installed ") + nowInstalled;
}

QString runRefusedLine(const QDateTime& time, const RunVersions& versions, int count,
                       RunLeftOver leftOver, const QString& firstCause)
{
    // The count is put into its own piece before the cause is joined on, so a "%1" inside the
    // cause stays as it is.
    return framed(runEndedPrefix, time, versions) +
           QStringLiteral(": refused with count %1, ").arg(count) +
           (leftOver == RunLeftOver::InstallationUnchanged
                ? QStringLiteral("installation unchanged")
                : QStringLiteral("update.journal stays and the next start completes it")) +
           QStringLiteral("; first cause: ") +
           (firstCause.isEmpty() ? QStringLiteral("none logged") : firstCause);
}

QString rejectedStatementLine(const QString& database, const QString& release,
                              const QString& sqliteText, const QString& statement)
{
    // Cut first and escaped after, so no \xNN is split; the shown text can therefore be longer
    // than the limit.
    QString shown = printableLogPath(statement.left(loggedStatementChars));
    // Tests the statement's own length: 200 characters get no dots, 201 do.
    if (statement.size() > loggedStatementChars)
        shown += QStringLiteral("...");
    return QStringLiteral("rejected in ") + printableLogPath(database) +
           QStringLiteral(", release ") + release + QStringLiteral(", SQLite: ") + sqliteText +
           QStringLiteral("; statement: ") + shown;
}

}  // namespace quendix
