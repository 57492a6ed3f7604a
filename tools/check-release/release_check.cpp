#include "release_check.h"

#include <QuendixUpdater/install/installation_check.h>
#include <QuendixUpdater/log/qt_message_log.h>
#include <QuendixUpdater/log/run_log.h>
#include <QuendixUpdater/release/release_repository.h>
#include <QuendixUpdater/run/updater.h>
#include <QuendixUpdater/trust/minisign_key.h>

#include <quendix/globals/error_log_redirect.h>
#include <quendix/update/update_log.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace quendix {

namespace {

// The log lines the updater writes for a rejected statement, which the check's own lines
// ("rejected in ...") say in full: its "main DB error" or "DB sy error" line and those that
// repeat the reason.
bool tellsRejection(const QString& line, const QString& reason)
{
    return line == u"main DB error" || line == u"DB sy error" || line.contains(reason);
}

// SQLite's failures end in their result code, "no such table: nope (1)"; the release's own
// refusals ("statement not allowed in a release: ...") do not.
bool isSqliteFailure(const QString& reason)
{
    static const QRegularExpression resultCode(QStringLiteral(" \\(\\d+\\)$"));
    return resultCode.match(reason).hasMatch();
}

// The next step after a refused signature, for the line that follows the updater's own.
// A signature from another key may also mean a wrong --public-key; every other refusal
// (changed content, a missing, unreadable or moved signature) is mended by signing anew.
std::optional<QString> signatureHint(const QString& line)
{
    if (!line.startsWith(u"signature check failed for "))
        return std::nullopt;
    if (line.endsWith(u": not signed with the release key"))
        return QStringLiteral(
            "  sign the release with the secret key of --public-key: "
            "tools/sign-release.sh RELEASE-TREE SECRET-KEY (or check "
            "--public-key)");
    return QStringLiteral(
        "  sign the release again after every change: tools/sign-release.sh "
        "RELEASE-TREE SECRET-KEY");
}

qint64 fileSize(const QString& path)
{
    const QFileInfo file(path);
    return file.isFile() ? file.size() : 0;
}

}  // namespace

ReleaseCheck::Status ReleaseCheck::run(const QString& baseUrl, const QByteArray& caCertificates,
                                       const QString& publicKey)
{
    if (!publicKeyUsable(publicKey))
        return WrongArguments;
    if (!isInstallation(".")) {
        print(notAnInstallationLine());
        return Refused;
    }
    // As the update application's start-up: dbs/ exists, standard output goes to the log.
    if (!QDir().mkpath(QString::fromLatin1(databaseFolderName)) ||
        !QDir().mkpath(QString::fromLatin1(logFolderName)) ||
        !std::freopen(ERROR_LOG_PATH, "a", stdout)) {
        print(QStringLiteral("cannot prepare dbs/ and ") + QString::fromUtf8(ERROR_LOG_PATH) +
              QStringLiteral(" in the copy of the installation"));
        return Refused;
    }
    logOffset = fileSize(QString::fromUtf8(ERROR_LOG_PATH));

    HttpsSettings https;
    https.caCertificates = caCertificates;
    Updater updater(baseUrl, https, ReleaseTrust::fromPublicKeyText(publicKey));
    // While the updater works, Qt's messages go to the log as the update application writes
    // them, so the report shows them in their place among the updater's lines.
    const QtMessagesToLog qtMessages;
    const double installed = updater.get_current_version();
    if (!releaseOffered(updater, installed))
        return Refused;

    updater.setCommandFileObserver(
        [this](const QStringList&, const UpdateCommands& commands, int schoolYearDatabases) {
            onCommandFile(commands, schoolYearDatabases);
        });
    updater.setRejectionObserver(
        [this](const QString& database, const QString& statement, const QString& reason) {
            onRejection(database, statement, reason);
        });
    int count = -1;
    QObject::connect(&updater, &Updater::update_finished, [&count](int errors) { count = errors; });
    updater.update();
    updater.release_databases();
    printLogLines(newLogLines());
    if (count == 0) {
        const auto& taken = updater.executable_transfer();  // the form this installation takes
        printSummary(installed, updater.get_current_version(), taken);
        if (taken)
            print(QStringLiteral("  Quendix.exe from %1: %2 bytes")
                      .arg(taken->repositoryPath)
                      .arg(taken->bytes));
    }
    // Without a key a release edited after signing installs here and fails at every school.
    if (publicKey.isEmpty())
        print(QStringLiteral("signatures: not checked (no --public-key given)"));
    print(QStringLiteral("count: %1").arg(count));
    return count == 0 ? Installs : Refused;
}

bool ReleaseCheck::publicKeyUsable(const QString& publicKey)
{
    if (publicKey.isEmpty() || MinisignPublicKey::parse(publicKey))
        return true;
    print(QStringLiteral("--public-key is no minisign public key: give the second line of the "
                         "release key's .pub file (56 characters, starting with RW), not \"") +
          publicKey + u'"');
    return false;
}

// As the window: a run is offered only for a released version newer than the installed one.
// When config/version is refused, its line says why and the check stops there.
bool ReleaseCheck::releaseOffered(Updater& updater, double installed)
{
    const double released = updater.get_new_version();
    QStringList lines = newLogLines();
    printLogLines(lines);
    if (std::isfinite(released) && released > installed)
        return true;
    if (released == 0.0 && lines.isEmpty()) {
        // Nothing said why: the version check of the window names the failed transfer.
        updater.check_for_updates();
        printLogLines(newLogLines());
    }
    if (released != 0.0)
        print(QStringLiteral("no update offered: released version ") + versionText(released) +
              QStringLiteral(" is not newer than installed version ") + versionText(installed));
    return false;
}

void ReleaseCheck::onCommandFile(const UpdateCommands& commands, int schoolYearDatabases)
{
    plan.directories = static_cast<int>(commands.directories.size());
    plan.localFiles.clear();
    for (const FileRecord& file : commands.files)
        plan.localFiles.push_back(file.localPath);
    plan.mainStatements = static_cast<int>(commands.mainStatements.size());
    plan.schoolYearStatements = static_cast<int>(commands.schoolYearStatements.size());
    plan.schoolYearDatabases = schoolYearDatabases;

    // The updater logs a short file record as its bare line; the check says what is wrong.
    QStringList shortRecords(commands.refusedLines.begin(), commands.refusedLines.end());
    for (const QString& line : newLogLines()) {
        if (shortRecords.removeOne(line))
            print(QStringLiteral("file record needs three fields: ") + printableLogPath(line));
        else
            printLogLine(line);
    }
}

void ReleaseCheck::onRejection(const QString& database, const QString& statement,
                               const QString& reason)
{
    QStringList lines = newLogLines();
    lines.removeIf([&reason](const QString& line) { return tellsRejection(line, reason); });
    printLogLines(lines);
    print(QStringLiteral("rejected in ") + database + QStringLiteral(": ") + statement);
    print((isSqliteFailure(reason) ? QStringLiteral("  SQLite: ") : QStringLiteral("  ")) + reason);
}

// What the run did, which is what it will do at a school with this installation. One line
// per kind of work, so that a further kind is one more line.
void ReleaseCheck::printSummary(double installed, double released,
                                const std::optional<ExecutableTransfer>& taken)
{
    qint64 fileBytes = 0;
    for (const QString& localFile : plan.localFiles)
        fileBytes += fileSize(localFile);
    // What came over the line: a patch or the compressed file, not the executable it became.
    const qint64 executableBytes = taken ? static_cast<qint64>(taken->bytes) : 0;
    const int schoolYearRuns = plan.schoolYearStatements * plan.schoolYearDatabases;
    print(QStringLiteral("installs release %1 over version %2")
              .arg(versionText(released), versionText(installed)));
    print(QStringLiteral("  directories to create: %1").arg(plan.directories));
    print(QStringLiteral("  downloads: %1 files, %2 bytes (Quendix.exe %3 bytes)")
              .arg(plan.localFiles.size() + (taken ? 1 : 0))
              .arg(fileBytes + executableBytes)
              .arg(executableBytes));
    print(QStringLiteral("  statements: %1 × dbs/main_db.sql + %2 × %3 school-year databases = %4")
              .arg(plan.mainStatements)
              .arg(plan.schoolYearStatements)
              .arg(plan.schoolYearDatabases)
              .arg(plan.mainStatements + schoolYearRuns));
}

QStringList ReleaseCheck::newLogLines()
{
    std::fflush(stdout);
    QFile log(QString::fromUtf8(ERROR_LOG_PATH));
    if (!log.open(QIODevice::ReadOnly) || !log.seek(logOffset))
        return {};
    const QByteArray added = log.readAll();
    logOffset += added.size();
    QStringList lines = QString::fromUtf8(added).split(u'\n', Qt::SkipEmptyParts);
    // The run's framing lines carry the time of day; the check's own summary says the rest.
    lines.removeIf([](const QString& line) {
        return line.startsWith(QStringView(runStartedPrefix)) ||
               line.startsWith(QStringView(runEndedPrefix));
    });
    return lines;
}

void ReleaseCheck::printLogLines(const QStringList& lines)
{
    for (const QString& line : lines)
        printLogLine(line);
}

void ReleaseCheck::printLogLine(const QString& line)
{
    print(line);
    if (const std::optional<QString> hint = signatureHint(line))
        print(*hint);
}

void ReleaseCheck::print(const QString& line)
{
    std::fputs(line.toUtf8().constData(), report);
    std::fputc('\n', report);
    std::fflush(report);
}

}  // namespace quendix
