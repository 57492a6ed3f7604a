#include <QuendixUpdater/run/update_run.h>

#include <QuendixUpdater/install/install_paths.h>
#include <QuendixUpdater/install/local_files.h>
#include <QuendixUpdater/log/run_log.h>
#include <QuendixUpdater/release/release_file_caps.h>
#include <QuendixUpdater/run/executable_download.h>
#include <QuendixUpdater/run/transfer_failure.h>
#include <QuendixUpdater/run/update_staging.h>
#include <QuendixUpdater/run/version_check.h>
#include <QuendixUpdater/transport/https_client.h>

#include <quendix/db/database.h>
#include <quendix/db/main_db.h>
#include <quendix/db/school_year_db.h>
#include <quendix/update/installation_lock.h>
#include <quendix/update/update_journal.h>
#include <quendix/update/update_log.h>

#include <QDateTime>
#include <QScopeGuard>

#include <cmath>
#include <exception>
#include <utility>
#include <variant>

namespace quendix {

namespace {

const QString schoolYearRefusedLine =
    QStringLiteral("school year refused: id is no plain file name: ");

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

// Logs `line` where the failure happens and returns it as the step's failure.
StepFailure logged(RunFailure kind, const QString& line)
{
    return {kind, writeUpdateLogLine(line)};
}

QString cannotLock(const char* lockFile, const std::error_code& error)
{
    return QStringLiteral("update error: cannot create ") + QString::fromLatin1(lockFile) +
           QStringLiteral(": ") + errorText(error);
}

}  // namespace

UpdateRun::UpdateRun(const RunSetting& setting, const VersionCheck& versions,
                     std::unique_ptr<mainDB>& mainDatabase, RunProgress& progress)
    : setting(setting),
      versions(versions),
      mainDatabase(mainDatabase),
      progress(progress),
      fetcher(setting.client, setting.addresses, setting.trust)
{
}

UpdateRun::~UpdateRun() = default;

// Between its start line and its end line the run writes every line it logs, so an
// administrator tells this run's lines from an older one's.
RunResult UpdateRun::run(const std::optional<QString>& offered)
{
    logStart(offered);
    try {
        runSteps();
    } catch (const std::exception& failure) {
        // Nothing may leave the run: the window stays busy until its result arrives.
        fail(logged(RunFailure::Unexpected,
                    QStringLiteral("update error: ") + QString::fromUtf8(failure.what())),
             EndedStep::Commands);
    }
    staging.reset();  // whatever was not committed is undone before the result is told
    school_year_dbs.clear();
    logEnd();
    return result;
}

void UpdateRun::logStart(const std::optional<QString>& offered)
{
    const InstalledVersion installed = versions.installed();
    result.installedBefore = versionText(installed.version);
    result.releaseOffered = offered.value_or(QStringLiteral("not checked yet"));
    writeUpdateLogLine(runStartedLine(QDateTime::currentDateTimeUtc(),
                                      {result.installedBefore, result.releaseOffered}));
    writeUpdateLogLines(installed.logLines);
}

void UpdateRun::logEnd()
{
    const int count = result.errorCount();
    if (count != 0 && result.failure == RunFailure::None)
        result.failure = RunFailure::Unexpected;
    result.installedAfter = versions.installed().version;
    const RunVersions runVersions{result.installedBefore, result.releaseOffered};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    writeUpdateLogLine(count == 0
                           ? runInstalledLine(now, runVersions, versionText(result.installedAfter))
                           : runRefusedLine(now, runVersions, count,
                                            result.completedByNextStart()
                                                ? RunLeftOver::CompletedByNextStart
                                                : RunLeftOver::InstallationUnchanged,
                                            result.firstCause));
}

void UpdateRun::runSteps()
{
    staging = std::make_unique<UpdateStaging>(setting.root);
    progress.restartValue();
    progress.report(QStringLiteral("Checke Version..."));
    const ReleasedVersion released = versions.released(fetcher);
    writeUpdateLogLines(released.logLines);
    const Release release = ReleaseAddresses::release(released.version);
    fetcher.bindToRelease(release);
    // Nothing read: the end line keeps naming what the window offered.
    StepResult failure;
    if (release.number != 0.0)
        result.releaseOffered = release.text;
    else
        failure = logTransferFailure(released.failure, setting.stopRequested);
    progress.report(QStringLiteral("Hohle Updateinformationen..."));
    // A version request that failed is the run's cause; only a version file that was read but
    // held no version goes on to be refused as not newer.
    if (failure)
        fail(*failure, EndedStep::Commands);
    else
        runHoldingInstallation(release);
}

// The installation lock keeps a second updater and every recovery out for the whole run; the
// in-use mark held exclusively keeps the planning program from starting while its files and
// databases change, and tells whether one runs now.
void UpdateRun::runHoldingInstallation(const Release& release)
{
    const InstallationLock lock(setting.root);
    if (!lock.held()) {
        fail(lock.openError() ? logged(RunFailure::CannotWrite,
                                       cannotLock(installationLockFileName, lock.openError()))
                              : logged(RunFailure::AnotherUpdateRunning,
                                       QStringLiteral("update error: another update is running")),
             EndedStep::Commands);
        return;
    }
    // What the run leaves uncommitted goes while the lock still keeps others out.
    const auto discardStaging = qScopeGuard([this] { staging.reset(); });
    const InstallationIdle idle(setting.root);
    if (idle.openError()) {
        fail(logged(RunFailure::CannotWrite, cannotLock(inUseMarkFileName, idle.openError())),
             EndedStep::Commands);
        return;
    }
    if (!idle.held()) {
        fail(logged(RunFailure::QuendixRunning, QStringLiteral("update error: Quendix is running")),
             EndedStep::Executable);
        progress.report(quendixRunningStatus);
        return;
    }
    execute_update_commands(lock, release);
    if (result.errorCount() == 0 && !installedByRecovery)
        installRelease(release);
}

// A commit that a failure cut short in an earlier run of this start is finished first; its
// release is then installed and this run has nothing left to do. One that the recovery undid
// (a staged file gone before anything took effect) leaves this run to install the release.
bool UpdateRun::completeEarlierUpdate(const InstallationLock& lock)
{
    const JournalReading earlier = readUpdateJournal(lock.root());
    const RecoveryReport recovery = recoverHeldInstallation(lock);
    if (recovery.outcome != RecoveryOutcome::Consistent) {
        fail({RunFailure::LastUpdateUnfinished, recovery.cause}, EndedStep::Executable);
        progress.report(lastUpdateUnfinishedStatus);
        return false;
    }
    installedByRecovery = earlier.state == JournalState::Complete &&
                          versionText(versions.installed().version) == earlier.journal.version;
    return true;
}

void UpdateRun::execute_update_commands(const InstallationLock& lock, const Release& release)
{
    if (const StepResult notNewer = checkNewerThanInstalled(release)) {
        fail(*notNewer, EndedStep::Commands);
        return;
    }
    // While an earlier update waits, the databases may hold part of it: never a run over it.
    if (!completeEarlierUpdate(lock) || installedByRecovery)
        return;
    openDatabases();
    if (const std::optional<UpdateCommands> commands = readCommands(release))
        stageAndApply(release, *commands);
}

// A server that answers the run differently from the window's check must not get an older,
// equal or unreadable (0.0) release installed.
StepResult UpdateRun::checkNewerThanInstalled(const Release& release) const
{
    // Read again under the lock; what the reading is worth in the log, the start logged.
    const double installed = versions.installed().version;
    if (std::isfinite(release.number) && release.number > installed)
        return std::nullopt;
    return logged(RunFailure::NotNewer,
                  QStringLiteral("update refused: released version ") + release.text +
                      QStringLiteral(" is not newer than installed version ") +
                      versionText(installed));
}

// Reports a step per line of the command file, whose count sets the maximum of the run.
std::optional<UpdateCommands> UpdateRun::readCommands(const Release& release)
{
    const FetchedText commandFile = fetcher.fetchText(release.commandsPath, commandFileMaxBytes);
    if (!commandFile.text) {
        fail(logTransferFailure(commandFile.failure, setting.stopRequested).value_or(StepFailure{}),
             EndedStep::Commands);
        return std::nullopt;
    }
    const QStringList lines = commandFileLines(*commandFile.text);
    UpdateCommands commands = readCommandFile(lines);
    progress.restart(2 * static_cast<int>(lines.size()) + 5);
    progress.report(QStringLiteral("Starte Datenbankupdate..."));
    for (qsizetype read = 0; read < lines.size(); ++read)
        progress.report(QStringLiteral("Lese Updatefile..."));
    writeUpdateLogLines(QStringList(commands.refusedLines.begin(), commands.refusedLines.end()));
    if (setting.observers.commandFile)
        setting.observers.commandFile(lines, commands, static_cast<int>(school_year_dbs.size()));
    result.rejectedStatements = commands.errorCount;
    if (commands.errorCount != 0)
        fail({RunFailure::ReleaseFaulty,
              commands.refusedLines.empty() ? QString() : commands.refusedLines.front()});
    return commands;
}

void UpdateRun::stageAndApply(const Release& release, const UpdateCommands& commands)
{
    // Checked before anything is created or fetched: a remote path must not climb out of the
    // repository's files.
    if (commands.unplainRemotePath) {
        fail(logged(RunFailure::ReleaseFaulty,
                    QStringLiteral("remote path refused: ") + *commands.unplainRemotePath),
             EndedStep::Commands);
        return;
    }
    StepResult failure = createListedDirectories(commands.directories);
    if (!failure)
        failure = downloadListedFiles(commands.files);
    if (failure) {
        fail(*failure, EndedStep::Commands);
        return;
    }
    // The executable arrives before the first statement too, so the databases are
    // write-locked only from the first statement to the commit, never during a download.
    if (commands.errorCount == 0) {
        failure = get_exe(release);
        if (!failure)
            failure = lockDatabases(commands);
        if (failure) {
            fail(*failure, EndedStep::Executable);
            return;
        }
    }
    runStatements(commands);
    if (setting.stopRequested)
        fail({RunFailure::Stopped, {}}, EndedStep::Commands);
}

StepResult UpdateRun::stopped() const
{
    if (setting.stopRequested)
        return StepFailure{RunFailure::Stopped, {}};
    return std::nullopt;
}

// A transfer that the window's stop broke off may end in any way; it counts as stopped.
StepResult UpdateRun::asStoppedIfRequested(StepResult failure) const
{
    if (failure && setting.stopRequested)
        failure->kind = RunFailure::Stopped;
    return failure;
}

// The target relative to the installation, or why the release may not write there.
std::variant<QString, StepFailure> UpdateRun::localTarget(const QString& localPath) const
{
    const InstallTarget confined = confineToInstallation(setting.root, localPath);
    if (!confined.accepted())
        return logged(RunFailure::ReleaseFaulty,
                      confined.refusal + QStringLiteral(": ") + printableLogPath(localPath));
    return confined.relative;
}

StepResult UpdateRun::createListedDirectories(const std::vector<QString>& directories)
{
    for (const QString& directory : directories) {
        if (StepResult failure = stopped())
            return failure;
        progress.report(QStringLiteral("Lege Pfad ") + directory + QStringLiteral(" an ..."));
        const std::variant<QString, StepFailure> target = localTarget(directory);
        if (const auto* refused = std::get_if<StepFailure>(&target))
            return *refused;
        if (const FileStepResult created =
                createDirectories(setting.root, std::get<QString>(target));
            !created.done())
            return StepFailure{RunFailure::CannotWrite, *created.failure};
    }
    return std::nullopt;
}

StepResult UpdateRun::downloadListedFiles(const std::vector<FileRecord>& files)
{
    for (const FileRecord& file : files) {
        if (StepResult failure = stopped())
            return failure;
        const std::variant<QString, StepFailure> target = localTarget(file.localPath);
        if (const auto* refused = std::get_if<StepFailure>(&target))
            return *refused;
        const auto announceFile = [&] {
            progress.report(QStringLiteral("Lege Datei ") + file.localPath +
                            QStringLiteral(" an ..."));
        };
        if (StepResult failure = staging->stageDownload(fetcher, file.remotePath,
                                                        std::get<QString>(target), announceFile))
            return asStoppedIfRequested(std::move(failure));
    }
    return std::nullopt;
}

StepResult UpdateRun::get_exe(const Release& release)
{
    progress.report(QStringLiteral("Download der neuen Version..."));
    const auto announceInstall = [this] {
        progress.report(QStringLiteral("Installieren der neuen Version..."));
    };
    ExecutableDownload download(fetcher, *staging, setting.client.settings().maxFileBytes,
                                setting.stopRequested);
    // The download counts a stop itself, as it knows when one broke off its transfer.
    StepResult failure = download.stage(release, announceInstall);
    result.executable = download.taken();
    return failure;
}

// Every database that the statements reach is locked for its commit before the first one
// runs: a database that another program holds (a backup tool, a database browser) ends the
// run before anything changed, as a file in use does, instead of stopping its commit halfway.
StepResult UpdateRun::lockDatabases(const UpdateCommands& commands)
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
        const StepFailure failure =
            logged(RunFailure::FileInUse, QStringLiteral("update error: ") + database->dbpath() +
                                              QStringLiteral(" is in use"));
        progress.report(fileInUseStatus);
        for (Database* locked : databases)
            locked->rollback_update_transaction();
        return failure;
    }
    return std::nullopt;
}

void UpdateRun::runStatements(const UpdateCommands& commands)
{
    const StatementGroup groups[] = {{.statements = commands.mainStatements,
                                      .databases = {mainDatabase.get()},
                                      .rejectionLine = u"main DB error",
                                      .progress = QStringLiteral("Update main.sql...")},
                                     {.statements = commands.schoolYearStatements,
                                      .databases = schoolYearDatabases(),
                                      .refusedSchoolYears = refusedSchoolYears,
                                      .rejectionLine = u"DB sy error",
                                      .progress = QStringLiteral("Update school_year dbs...")}};
    for (const StatementGroup& group : groups)
        runStatementGroup(group);
}

// Counts a rejection per database that rejects a statement, and per refused school year and
// statement.
void UpdateRun::runStatementGroup(const StatementGroup& group)
{
    staging->enlist(group.databases, group.statements);
    for (const QString& statement : group.statements) {
        if (setting.stopRequested)
            break;
        progress.report(group.progress);
        for (const QString& id : group.refusedSchoolYears) {
            ++result.rejectedStatements;
            fail({RunFailure::ReleaseFaulty, schoolYearRefusedLine + printableLogPath(id)});
            if (setting.observers.rejection)
                setting.observers.rejection(printableLogPath(id), statement,
                                            QStringLiteral("school-year id is no plain file name"));
        }
        for (Database* database : group.databases) {
            const std::optional<Database::UpdateRejection> rejection =
                database->run_update_sql(statement);
            if (!rejection)
                continue;
            ++result.rejectedStatements;
            logRejection(
                group, database->dbpath(), statement, rejection->reason,
                rejection->unwritable() ? RunFailure::CannotWrite : RunFailure::ReleaseFaulty);
        }
    }
}

// "main DB error" or "DB sy error" alone names nothing: the line after it names the database,
// the release and the statement, so that the maintainer finds the line of the command file.
void UpdateRun::logRejection(const StatementGroup& group, const QString& database,
                             const QString& statement, const QString& reason, RunFailure kind)
{
    const QString rejectionLine = QString::fromUtf16(group.rejectionLine);
    const QString detail =
        rejectedStatementLine(database, result.releaseOffered, reason, statement);
    writeUpdateLogLine(rejectionLine);
    writeUpdateLogLine(detail);
    // The cause names the statement, which the bare first line does not.
    fail({kind, rejectionLine + QStringLiteral(": ") + detail});
    if (setting.observers.rejection)
        setting.observers.rejection(database, statement, reason);
}

// The commit point: until the journal is written, the installation is as before the run.
void UpdateRun::installRelease(const Release& release)
{
    if (StepResult failure = stopped()) {
        fail(*failure, EndedStep::Executable);
        return;
    }
    if (StepResult failure = commit(release))
        fail(*failure, failure->kind == RunFailure::ReleaseFaulty ? EndedStep::Commands
                                                                  : EndedStep::Executable);
}

StepResult UpdateRun::commit(const Release& release)
{
    const QString content = versionFileContent(release.text);
    if (StepResult failure =
            staging->stageContent(QString::fromLatin1(versionFileName), content.toUtf8())) {
        writeUpdateLogLine(QStringLiteral("version file error: could not write ") +
                           QString::fromLatin1(versionFileName));
        return failure;
    }
    const UpdateStaging::CommitOutcome outcome =
        staging->commit(release.text, setting.observers.commit);
    switch (outcome.result) {
    case UpdateStaging::CommitResult::Committed:
    case UpdateStaging::CommitResult::TooLarge:  // the release's statements are at fault
    case UpdateStaging::CommitResult::NotStarted: break;
    case UpdateStaging::CommitResult::InUse: progress.report(fileInUseStatus); break;
    case UpdateStaging::CommitResult::StagedFileChanged:
        progress.report(stagedFileChangedStatus);
        break;
    case UpdateStaging::CommitResult::Unfinished:
        writeUpdateLogLine(QStringLiteral(
            "update error: the update is not complete; starting the updater again completes it"));
        progress.report(updateUnfinishedStatus);
        break;
    }
    return outcome.failure();
}

void UpdateRun::openDatabases()
{
    if (!mainDatabase)
        mainDatabase = std::make_unique<mainDB>();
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

std::vector<Database*> UpdateRun::schoolYearDatabases() const
{
    std::vector<Database*> databases;
    for (const std::unique_ptr<schoolYearDB>& database : school_year_dbs)
        databases.push_back(database.get());
    return databases;
}

// The first failure counts; a cause, the first failure that names one.
void UpdateRun::fail(const StepFailure& failure, EndedStep step)
{
    if (result.failure == RunFailure::None)
        result.failure = failure.kind;
    if (result.firstCause.isEmpty())
        result.firstCause = failure.cause;
    if (step != EndedStep::None)
        result.endedStep = step;
}

}  // namespace quendix
