#include <QuendixUpdater/run/updater.h>

#include <QuendixUpdater/log/run_log.h>
#include <QuendixUpdater/install/install_paths.h>
#include <QuendixUpdater/install/local_files.h>
#include <QuendixUpdater/release/release_file_caps.h>
#include <QuendixUpdater/run/executable_download.h>
#include <QuendixUpdater/run/update_staging.h>

#include <quendix/db/database.h>
#include <quendix/db/main_db.h>
#include <quendix/db/school_year_db.h>
#include <quendix/update/installation_lock.h>
#include <quendix/update/update_journal.h>
#include <quendix/update/update_log.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cmath>
#include <exception>
#include <utility>

namespace quendix {

namespace {

const QString schoolYearRefusedLine =
    QStringLiteral("school year refused: id is no plain file name: ");

// Added to the error count when a step ends early.
constexpr int commandStepFailure = 1000;
constexpr int executableStepFailure = 2000;

constexpr RunOutcome commandStepFailed{0, RunOutcome::FailedStep::Commands};
constexpr RunOutcome executableStepFailed{0, RunOutcome::FailedStep::Executable};

// Status lines of a run that cannot go on; the count follows in the window's result line.
const QString quendixRunningStatus =
    QStringLiteral("Quendix läuft noch. Bitte Quendix schließen und das Update erneut starten.");
const QString fileInUseStatus = QStringLiteral(
    "Eine Datei von Quendix ist in Benutzung. Bitte Quendix schließen und das Update erneut "
    "starten.");
const QString lastUpdateUnfinishedStatus =
    QStringLiteral("Das letzte Update konnte nicht abgeschlossen werden.");
const QString stagedFileChangedStatus =
    QStringLiteral("Updatedatei entfernt oder geändert (Virenscanner?).");
const QString updateUnfinishedStatus = QStringLiteral(
    "Das Update ist noch nicht abgeschlossen. Bitte den Updater erneut starten, er schließt es "
    "ab.");

QString cannotLock(const char* lockFile, const std::error_code& error)
{
    return QStringLiteral("update error: cannot create ") + QString::fromLatin1(lockFile) +
           QStringLiteral(": ") + errorText(error);
}

// SQLite's result code at the end of a rejection's text, as SqliteError::cause() writes it
// ("attempt to write a readonly database (8)"); 0 for a refusal of our own, which names none.
int sqliteResultCode(const QString& reason)
{
    static const QRegularExpression trailingCode(QStringLiteral(R"( \((\d+)\)$)"));
    const QRegularExpressionMatch match = trailingCode.match(reason);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The database file, its journal or its folder cannot be written on this computer (access
// rights, a read-only or full disk): no release is at fault, and none could do better.
bool isUnwritableDatabase(const QString& reason)
{
    constexpr int ioError = 10;     // SQLITE_IOERR
    constexpr int readOnly = 8;     // SQLITE_READONLY
    constexpr int diskFull = 13;    // SQLITE_FULL
    constexpr int cannotOpen = 14;  // SQLITE_CANTOPEN
    // The extended codes keep the primary one in their low byte.
    const int primary = sqliteResultCode(reason) & 0xff;
    return primary == readOnly || primary == ioError || primary == diskFull ||
           primary == cannotOpen;
}

// The steps name their failures as the run result does; the worker's own enum lists the same.
static_assert(static_cast<int>(Updater::RunFailure::Unexpected) ==
              static_cast<int>(quendix::RunFailure::Unexpected));

Updater::RunFailure runFailureOf(const StepFailure& failure)
{
    return static_cast<Updater::RunFailure>(failure.kind);
}

double loggedVersion(const VersionReading& reading)
{
    for (int i = 0; i < reading.unreadableValues; ++i)
        writeUpdateLogLine(QStringLiteral("error floating"));
    return reading.version;
}

}  // namespace

int RunOutcome::errorCount() const
{
    switch (failedStep) {
    case FailedStep::None: break;
    case FailedStep::Commands: return rejectedStatements + commandStepFailure;
    case FailedStep::Executable: return rejectedStatements + executableStepFailure;
    }
    return rejectedStatements;
}

Updater::Updater(QString releaseBaseUrl, HttpsSettings https, ReleaseTrust trust, QObject* parent)
    : QObject(parent),
      addresses(std::move(releaseBaseUrl)),
      maxSignedAgeDays(trust.maxSignedAgeDays),
      client(std::move(https)),
      fetcher(client, addresses, std::move(trust))
{
    client.setCancelFlag(&stopRequested);
}

Updater::~Updater() = default;

Updater::InstalledVersion Updater::readInstalledVersion() const
{
    InstalledVersion installed;
    try {
        const TextFileReading content = readTextFile(versionFileName, versionFileMaxBytes);
        if (content.text) {
            const VersionReading reading = readLocalVersionFile(*content.text);
            installed.version = reading.version;
            for (int i = 0; i < reading.unreadableValues; ++i)
                installed.logLines << QStringLiteral("error floating");
        } else if (!content.problem.isEmpty()) {
            // A missing file is an installation before its first version, and says nothing.
            installed.logLines << QStringLiteral("installed version unknown: ") + content.problem;
        }
    } catch (const std::exception& failure) {
        installed.logLines << QStringLiteral("installed version unknown: ") +
                                  QString::fromUtf8(failure.what());
    }
    return installed;
}

double Updater::get_current_version() const
{
    const InstalledVersion installed = readInstalledVersion();
    for (const QString& line : installed.logLines)
        writeUpdateLogLine(line);
    return installed.version;
}

// Without a body the caller logs why: a refused signature (logRefusal), then
// whyNoReleasedVersion or the refused update.
Updater::ReleasedVersion Updater::readReleasedVersion() const
{
    try {
        FetchedText fetched =
            fetcher.fetchText(ReleaseAddresses::remoteVersionFilePath(), versionFileMaxBytes);
        if (fetched.signature)
            warnOnceAboutSigningDate(*fetched.signature);
        if (!fetched.text)
            return {0.0, std::move(fetched.failure)};
        return {loggedVersion(readRemoteVersionFile(*fetched.text)), {}};
    } catch (const std::exception& failure) {
        writeUpdateLogLine(QStringLiteral("released version unknown: ") +
                           QString::fromUtf8(failure.what()));
        return {};
    }
}

void Updater::warnOnceAboutSigningDate(const MinisignSignature& versionSignature) const
{
    const std::optional<QString> warning =
        signingDateWarning(versionSignature, ReleaseAddresses::remoteVersionFilePath(),
                           QDateTime::currentDateTimeUtc().date(), maxSignedAgeDays);
    if (warning && !std::exchange(signingDateWarned, true))
        writeUpdateLogLine(*warning);
}

double Updater::get_new_version() const
{
    const ReleasedVersion released = readReleasedVersion();
    logRefusal(released.failure);
    return released.version;
}

void Updater::check_for_updates()
{
    if (checkUnderWay.exchange(true))
        return;
    const auto checked = qScopeGuard([this] { checkUnderWay = false; });
    const double current = get_current_version();
    const ReleasedVersion released = readReleasedVersion();
    logRefusal(released.failure);
    if (stopRequested)
        return;  // the window is closing; nobody waits for the answer
    if (released.version == 0.0)
        writeUpdateLogLine(QStringLiteral("version check failed: ") +
                           whyNoReleasedVersion(released.failure));
    else
        checkedRelease = versionText(released.version);
    checkUnderWay = false;  // the check is over: a slot of its signal may start the next one
    emit get_version(current, released.version, current < released.version);
}

QString Updater::whyNoReleasedVersion(const FetchFailure& failure)
{
    const RequestFailure& request = failure.request;
    return request.kind == RequestFailure::Kind::None ? QStringLiteral("unreadable version")
                                                      : request.text();
}

bool Updater::change_version_file(double new_version) const
{
    return replaceFile(versionFileName, versionFileContent(versionText(new_version)).toUtf8());
}

// Between its start line and its end line the run writes every line it logs, so an
// administrator tells this run's lines from an older one's. The end line names the first
// failure line, which the listener picks from everything the run's thread logs.
void Updater::update()
{
    if (updateUnderWay.exchange(true))
        return;
    const auto ended = qScopeGuard([this] { updateUnderWay = false; });
    installedByRecovery = false;
    executableTransfer.reset();
    firstFailure = RunFailure::None;
    firstCause.clear();
    const QString installedAtStart = logRunStart();
    RunOutcome outcome;
    {
        const UpdateLogListener listener([this](const QString& line) { noteCause(line); });
        outcome = runSteps();
    }
    lastErrorCount = outcome.errorCount();
    const double installedNow = logRunEnd(installedAtStart);
    updateUnderWay = false;  // the run is over: a slot of its signals may start the next one
    emit update_result(installedNow, firstFailure);
    emit update_finished(lastErrorCount);
}

// The installed version's text, as the start line names it.
QString Updater::logRunStart()
{
    const InstalledVersion installed = readInstalledVersion();
    const QString installedText = versionText(installed.version);
    runRelease = checkedRelease.value_or(QStringLiteral("not checked yet"));
    writeUpdateLogLine(
        runStartedLine(QDateTime::currentDateTimeUtc(), {installedText, runRelease}));
    for (const QString& line : installed.logLines)
        writeUpdateLogLine(line);
    return installedText;
}

// The version installed now.
double Updater::logRunEnd(const QString& installedAtStart)
{
    if (lastErrorCount != 0 && firstFailure == RunFailure::None)
        firstFailure = RunFailure::Unexpected;
    const double installedNow = readInstalledVersion().version;
    const RunVersions versions{installedAtStart, runRelease};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    writeUpdateLogLine(lastErrorCount == 0
                           ? runInstalledLine(now, versions, versionText(installedNow))
                           : runRefusedLine(now, versions, lastErrorCount,
                                            firstFailure == RunFailure::CommitUnfinished
                                                ? RunLeftOver::CompletedByNextStart
                                                : RunLeftOver::InstallationUnchanged,
                                            firstCause));
    return installedNow;
}

RunOutcome Updater::runSteps()
{
    staging = std::make_unique<UpdateStaging>(installationRoot);
    RunOutcome outcome;
    try {
        progressValue = 0;
        report(QStringLiteral("Checke Version..."));
        const ReleasedVersion released = readReleasedVersion();
        const Release release = ReleaseAddresses::release(released.version);
        fetcher.bindToRelease(release);
        // Nothing read: the end line keeps naming what the window offered.
        if (release.number != 0.0)
            runRelease = release.text;
        else
            failTransfer(released.failure);
        report(QStringLiteral("Hohle Updateinformationen..."));
        // A version request that failed is the run's cause; only a version file that was read
        // but held no version goes on to be refused as not newer.
        outcome =
            firstFailure == RunFailure::None ? runHoldingInstallation(release) : commandStepFailed;
    } catch (const std::exception& failure) {
        // Nothing may leave the slot: the window stays busy until update_finished arrives.
        writeUpdateLogLine(QStringLiteral("update error: ") + QString::fromUtf8(failure.what()));
        noteFailure(RunFailure::Unexpected);
        outcome = commandStepFailed;
    }
    staging.reset();  // whatever was not committed is undone before the result is told
    return outcome;
}

void Updater::noteFailure(RunFailure failure)
{
    if (firstFailure == RunFailure::None)
        firstFailure = failure;
}

// Warnings, the reading of the installed version and a skipped school year (a failure only
// once a school-year statement meets it) are no causes by themselves.
void Updater::noteCause(const QString& line)
{
    if (!firstCause.isEmpty() || line.startsWith(u"warning:") || line == u"error floating" ||
        line.startsWith(u"installed version unknown") || line.startsWith(schoolYearRefusedLine))
        return;
    firstCause = line;
}

// The installation lock keeps a second updater and every recovery out for the whole run; the
// in-use mark held exclusively keeps the planning program from starting while its files and
// databases change, and tells whether one runs now.
RunOutcome Updater::runHoldingInstallation(const Release& release)
{
    const InstallationLock lock(installationRoot);
    if (!lock.held()) {
        noteFailure(lock.openError() ? RunFailure::CannotWrite : RunFailure::AnotherUpdateRunning);
        writeUpdateLogLine(lock.openError()
                               ? cannotLock(installationLockFileName, lock.openError())
                               : QStringLiteral("update error: another update is running"));
        return commandStepFailed;
    }
    // What the run leaves uncommitted goes while the lock still keeps others out.
    const auto discardStaging = qScopeGuard([this] { staging.reset(); });
    const InstallationIdle idle(installationRoot);
    if (idle.openError()) {
        noteFailure(RunFailure::CannotWrite);
        writeUpdateLogLine(cannotLock(inUseMarkFileName, idle.openError()));
        return commandStepFailed;
    }
    if (!idle.held()) {
        noteFailure(RunFailure::QuendixRunning);
        writeUpdateLogLine(QStringLiteral("update error: Quendix is running"));
        report(quendixRunningStatus);
        return executableStepFailed;
    }
    const RunOutcome commandStep = execute_update_commands(lock, release);
    if (commandStep.errorCount() != 0 || installedByRecovery)
        return commandStep;
    return installRelease(release);
}

void Updater::release_databases()
{
    school_year_dbs.clear();
    mainDatabase.reset();
}

// A commit that a failure cut short in an earlier run of this start is finished first; its
// release is then installed and this run has nothing left to do. One that the recovery undid
// (a staged file gone before anything took effect) leaves this run to install the release.
bool Updater::completeEarlierUpdate(const InstallationLock& lock)
{
    const JournalReading earlier = readUpdateJournal(lock.root());
    if (recoverInterruptedUpdate(lock) != RecoveryOutcome::Consistent) {
        noteFailure(RunFailure::LastUpdateUnfinished);
        report(lastUpdateUnfinishedStatus);
        return false;
    }
    installedByRecovery = earlier.state == JournalState::Complete &&
                          versionText(readInstalledVersion().version) == earlier.journal.version;
    return true;
}

RunOutcome Updater::execute_update_commands(const InstallationLock& lock, const Release& release)
{
    if (!isNewerThanInstalled(release))
        return commandStepFailed;
    // While an earlier update waits, the databases may hold part of it: never a run over it.
    if (!completeEarlierUpdate(lock))
        return executableStepFailed;
    if (installedByRecovery)
        return {};
    openDatabases();
    const FetchedText commandFile = fetcher.fetchText(release.commandsPath, commandFileMaxBytes);
    if (!commandFile.text) {
        failTransfer(commandFile.failure);
        return commandStepFailed;
    }
    const QStringList lines = commandFileLines(*commandFile.text);
    const UpdateCommands commands = readCommandFile(lines);
    progressMaximum = 2 * static_cast<int>(lines.size()) + 5;
    progressValue = 0;
    report(QStringLiteral("Starte Datenbankupdate..."));
    for (qsizetype read = 0; read < lines.size(); ++read)  // a progress step per line
        report(QStringLiteral("Lese Updatefile..."));
    for (const QString& line : commands.refusedLines)
        writeUpdateLogLine(line);
    if (commandFileObserver)
        commandFileObserver(lines, commands, static_cast<int>(school_year_dbs.size()));
    if (commands.errorCount != 0)
        noteFailure(RunFailure::ReleaseFaulty);
    const RunOutcome filesFailed{commands.errorCount, RunOutcome::FailedStep::Commands};
    // Checked before anything is created or fetched: a remote path must not climb out of the
    // repository's files.
    if (commands.unplainRemotePath) {
        writeUpdateLogLine(QStringLiteral("remote path refused: ") + *commands.unplainRemotePath);
        noteFailure(RunFailure::ReleaseFaulty);
        return filesFailed;
    }
    if (!createListedDirectories(commands.directories) || !downloadListedFiles(commands.files))
        return filesFailed;
    // The executable arrives before the first statement too, so the databases are
    // write-locked only from the first statement to the commit, never during a download.
    if (commands.errorCount == 0 && (!get_exe(release) || !lockDatabases(commands)))
        return executableStepFailed;
    const StatementGroup groups[] = {{.statements = commands.mainStatements,
                                      .databases = {mainDatabase.get()},
                                      .rejectionLine = u"main DB error",
                                      .progress = QStringLiteral("Update main.sql...")},
                                     {.statements = commands.schoolYearStatements,
                                      .databases = schoolYearDatabases(),
                                      .refusedSchoolYears = refusedSchoolYears,
                                      .rejectionLine = u"DB sy error",
                                      .progress = QStringLiteral("Update school_year dbs...")}};
    RunOutcome outcome{commands.errorCount};
    for (const StatementGroup& group : groups)
        outcome.rejectedStatements += runStatements(group);
    if (stopRequested) {
        noteFailure(RunFailure::Stopped);
        outcome.failedStep = RunOutcome::FailedStep::Commands;
    }
    return outcome;
}

// Every database that the statements reach is locked for its commit before the first one
// runs: a database that another program holds (a backup tool, a database browser) ends the
// run before anything changed, as a file in use does, instead of stopping its commit halfway.
bool Updater::lockDatabases(const UpdateCommands& commands)
{
    std::vector<Database*> databases;
    if (!commands.mainStatements.empty())
        databases.push_back(mainDatabase.get());
    if (!commands.schoolYearStatements.empty())
        for (Database* database : schoolYearDatabases())
            databases.push_back(database);
    for (Database* database : databases) {
        // Any other failure is met again, and counted, by the statements.
        if (database->lock_for_update() != Database::UpdateLock::InUse)
            continue;
        noteFailure(RunFailure::FileInUse);
        writeUpdateLogLine(QStringLiteral("update error: ") + database->dbpath() +
                           QStringLiteral(" is in use"));
        report(fileInUseStatus);
        for (Database* locked : databases)
            locked->rollback_update_transaction();
        return false;
    }
    return true;
}

bool Updater::get_exe(const Release& release)
{
    report(QStringLiteral("Download der neuen Version..."));
    const auto announceInstall = [this] {
        report(QStringLiteral("Installieren der neuen Version..."));
    };
    ExecutableDownload download(fetcher, *staging, client.settings().maxFileBytes, stopRequested);
    const StepResult failed = download.stage(release, announceInstall);
    executableTransfer = download.taken();
    if (failed)
        noteFailure(stopRequested ? RunFailure::Stopped : runFailureOf(*failed));
    return !failed;
}

void Updater::logRefusal(const FetchFailure& failure)
{
    if (const std::optional<QString> line = failure.refusalLine())
        writeUpdateLogLine(*line);
}

// Every failed transfer of a run leaves one line, signed build or not. A body that the staged
// file did not take is a file step's failure, which that step has logged with its cause.
void Updater::failTransfer(const FetchFailure& failure)
{
    noteFailure(transferFailureKind(failure));
    logRefusal(failure);
    const std::optional<RequestFailure> transfer = failure.transfer();
    if (transfer && transfer->kind != RequestFailure::Kind::NotTaken)
        writeUpdateLogLine(QStringLiteral("download failed for ") + failure.requestPath() +
                           QStringLiteral(": ") + transfer->text());
}

// A fetch without a transfer failure was ended by a refused signature, by the window closing, or
// found a version file without a version.
Updater::RunFailure Updater::transferFailureKind(const FetchFailure& failure) const
{
    const std::optional<RequestFailure> transfer = failure.transfer();
    if (stopRequested || failure.request.kind == RequestFailure::Kind::Cancelled)
        return RunFailure::Stopped;
    if (!transfer)
        return failure.refusal.isEmpty() ? RunFailure::None : RunFailure::SignatureRefused;
    if (transfer->kind == RequestFailure::Kind::NotTaken)
        return RunFailure::CannotWrite;
    return RunFailure::DownloadFailed;
}

void Updater::report(const QString& status)
{
    emit update_progress(progressValue, progressMaximum, status);
    ++progressValue;
}

// A server that answers the run differently from the window's check must not get an older,
// equal or unreadable (0.0) release installed.
bool Updater::isNewerThanInstalled(const Release& released)
{
    // Read again under the lock; what the reading is worth in the log, the start logged.
    const double installed = readInstalledVersion().version;
    if (std::isfinite(released.number) && released.number > installed)
        return true;
    noteFailure(RunFailure::NotNewer);
    writeUpdateLogLine(QStringLiteral("update refused: released version ") + released.text +
                       QStringLiteral(" is not newer than installed version ") +
                       versionText(installed));
    return false;
}

void Updater::openDatabases()
{
    if (!mainDatabase)
        mainDatabase = std::make_unique<mainDB>();
    school_year_dbs.clear();
    refusedSchoolYears.clear();
    for (const object_school_year& schoolYear : mainDatabase->get_all_objects()) {
        if (isPlainSchoolYearId(schoolYear.id)) {
            school_year_dbs.push_back(std::make_unique<schoolYearDB>(schoolYear.id));
        } else {
            // Its file would lie outside dbs/: the registry row is skipped, and the database
            // counts as one that rejects every school-year statement.
            refusedSchoolYears.push_back(schoolYear.id);
            writeUpdateLogLine(schoolYearRefusedLine + printableLogPath(schoolYear.id));
        }
    }
}

std::optional<QString> Updater::localTarget(const QString& localPath) const
{
    const InstallTarget target = confineToInstallation(installationRoot, localPath);
    if (target.accepted())
        return target.relative;
    writeUpdateLogLine(target.refusal + QStringLiteral(": ") + printableLogPath(localPath));
    return std::nullopt;
}

bool Updater::createListedDirectories(const std::vector<QString>& directories)
{
    for (const QString& directory : directories) {
        if (stopRequested) {
            noteFailure(RunFailure::Stopped);
            return false;
        }
        report(QStringLiteral("Lege Pfad ") + directory + QStringLiteral(" an ..."));
        const std::optional<QString> target = localTarget(directory);
        if (!target || !createDirectories(installationRoot, *target)) {
            noteFailure(target ? RunFailure::CannotWrite : RunFailure::ReleaseFaulty);
            return false;
        }
    }
    return true;
}

bool Updater::downloadListedFiles(const std::vector<FileRecord>& files)
{
    for (const FileRecord& file : files) {
        if (stopRequested) {
            noteFailure(RunFailure::Stopped);
            return false;
        }
        const std::optional<QString> target = localTarget(file.localPath);
        if (!target) {
            noteFailure(RunFailure::ReleaseFaulty);
            return false;
        }
        const auto announceFile = [&] {
            report(QStringLiteral("Lege Datei ") + file.localPath + QStringLiteral(" an ..."));
        };
        if (const StepResult failed =
                staging->stageDownload(fetcher, file.remotePath, *target, announceFile)) {
            noteFailure(stopRequested ? RunFailure::Stopped : runFailureOf(*failed));
            return false;
        }
    }
    return true;
}

std::vector<Database*> Updater::schoolYearDatabases() const
{
    std::vector<Database*> databases;
    for (const std::unique_ptr<schoolYearDB>& database : school_year_dbs)
        databases.push_back(database.get());
    return databases;
}

int Updater::runStatements(const StatementGroup& group)
{
    int rejected = 0;
    staging->enlist(group.databases, group.statements);
    for (const QString& statement : group.statements) {
        if (stopRequested)
            break;
        report(group.progress);
        for (const QString& id : group.refusedSchoolYears) {
            ++rejected;
            noteFailure(RunFailure::ReleaseFaulty);
            if (firstCause.isEmpty())
                firstCause = schoolYearRefusedLine + printableLogPath(id);
            if (rejectionObserver)
                rejectionObserver(printableLogPath(id), statement,
                                  QStringLiteral("school-year id is no plain file name"));
        }
        for (Database* database : group.databases) {
            QString failure;
            if (!database->execute_update_sql(statement, &failure)) {
                ++rejected;
                logRejection(group.rejectionLine, database->dbpath(), statement, failure);
            }
        }
    }
    return rejected;
}

// "main DB error" or "DB sy error" alone names nothing: the line after it names the database,
// the release and the statement, so that the maintainer finds the line of the command file.
void Updater::logRejection(const char16_t* rejectionLine, const QString& database,
                           const QString& statement, const QString& reason)
{
    noteFailure(isUnwritableDatabase(reason) ? RunFailure::CannotWrite : RunFailure::ReleaseFaulty);
    const QString detail = rejectedStatementLine(database, runRelease, reason, statement);
    // The cause names the statement, where the listener would take the bare first line.
    if (firstCause.isEmpty())
        firstCause = QString::fromUtf16(rejectionLine) + QStringLiteral(": ") + detail;
    writeUpdateLogLine(QString::fromUtf16(rejectionLine));
    writeUpdateLogLine(detail);
    if (rejectionObserver)
        rejectionObserver(database, statement, reason);
}

// The commit point: until the journal is written, the installation is as before the run.
RunOutcome Updater::installRelease(const Release& release)
{
    if (stopRequested) {
        noteFailure(RunFailure::Stopped);
        return executableStepFailed;
    }
    const QString content = versionFileContent(release.text);
    if (staging->stageContent(versionFileName, content.toUtf8())) {
        noteFailure(RunFailure::CannotWrite);
        writeUpdateLogLine(QStringLiteral("version file error: could not write ") +
                           versionFileName);
        return executableStepFailed;
    }
    switch (staging->commit(release.text, commitObserver).result) {
    case UpdateStaging::CommitResult::Committed: return {};
    case UpdateStaging::CommitResult::TooLarge:  // the release's statements are at fault
        noteFailure(RunFailure::ReleaseFaulty);
        return commandStepFailed;
    case UpdateStaging::CommitResult::NotStarted:  // the staging logged why
        noteFailure(RunFailure::CannotWrite);
        break;
    case UpdateStaging::CommitResult::InUse:
        noteFailure(RunFailure::FileInUse);
        report(fileInUseStatus);
        break;
    case UpdateStaging::CommitResult::StagedFileChanged:
        noteFailure(RunFailure::StagedFileChanged);
        report(stagedFileChangedStatus);
        break;
    case UpdateStaging::CommitResult::Unfinished:
        noteFailure(RunFailure::CommitUnfinished);
        writeUpdateLogLine(QStringLiteral(
            "update error: the update is not complete; starting the updater again completes it"));
        report(updateUnfinishedStatus);
        break;
    }
    return executableStepFailed;
}

}  // namespace quendix
