#include <QuendixUpdater/run/updater.h>

#include <QuendixUpdater/log/error_log.h>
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

#include <QFileInfo>
#include <QScopeGuard>

#include <cmath>
#include <exception>
#include <utility>

namespace quendix {

namespace {

const QString versionFileName = QStringLiteral("version");
const QString executableFileName = QStringLiteral("Quendix.exe");

// Added to the error count when a step ends early.
constexpr int commandStepFailure = 1000;
constexpr int executableStepFailure = 2000;

// Status lines of a run that cannot go on; the count follows in the window's result line.
const QString quendixRunningStatus =
    QStringLiteral("Quendix läuft noch. Bitte Quendix schließen und das Update erneut starten.");
const QString fileInUseStatus = QStringLiteral(
    "Eine Datei von Quendix ist in Benutzung. Bitte Quendix schließen und das Update erneut "
    "starten.");
const QString lastUpdateUnfinishedStatus =
    QStringLiteral("Das letzte Update konnte nicht abgeschlossen werden.");
const QString updateUnfinishedStatus = QStringLiteral(
    "Das Update ist noch nicht abgeschlossen. Bitte den Updater erneut starten, er schließt es "
    "ab.");

QString cannotLock(const char* lockFile, const std::error_code& error)
{
    return QStringLiteral("update error: cannot create ") + QString::fromLatin1(lockFile) +
           QStringLiteral(": ") + QString::fromLocal8Bit(error.message());
}

double loggedVersion(const VersionReading& reading)
{
    for (int i = 0; i < reading.unreadableValues; ++i)
        writeErrorLogLine(u"error floating");
    return reading.version;
}

}  // namespace

Updater::Updater(QString releaseBaseUrl, HttpsSettings https, ReleaseTrust trust, QObject* parent)
    : QObject(parent),
      addresses(std::move(releaseBaseUrl)),
      client(std::move(https)),
      fetcher(client, addresses, std::move(trust))
{
    client.setCancelFlag(&stopRequested);
}

Updater::~Updater() = default;

double Updater::get_current_version() const
{
    try {
        const std::optional<QString> content = readTextFile(versionFileName);
        if (content)
            return loggedVersion(readLocalVersionFile(*content));
        // A missing file is an installation before its first version, and says nothing.
        if (QFileInfo::exists(versionFileName))
            writeErrorLogLine(u"installed version unknown: version cannot be read");
        return 0.0;
    } catch (const std::exception& failure) {
        writeErrorLogLine(QStringLiteral("installed version unknown: ") +
                          QString::fromUtf8(failure.what()));
        return 0.0;
    }
}

// Without a body the caller says why (whyNoReleasedVersion or the refused update).
double Updater::get_new_version() const
{
    try {
        const std::optional<QString> body =
            fetcher.fetchText(ReleaseAddresses::remoteVersionFilePath(), versionFileMaxBytes);
        return body ? loggedVersion(readRemoteVersionFile(*body)) : 0.0;
    } catch (const std::exception& failure) {
        writeErrorLogLine(QStringLiteral("released version unknown: ") +
                          QString::fromUtf8(failure.what()));
        return 0.0;
    }
}

void Updater::check_for_updates()
{
    const double current = get_current_version();
    const double released = get_new_version();
    if (stopRequested)
        return;  // the window is closing; nobody waits for the answer
    if (released == 0.0)
        writeErrorLogLine(QStringLiteral("version check failed: ") + whyNoReleasedVersion());
    emit get_version(current, released, current < released);
}

QString Updater::whyNoReleasedVersion() const
{
    const RequestFailure failure = client.lastFailure();
    return failure.kind == RequestFailure::Kind::None ? QStringLiteral("unreadable version")
                                                      : failure.text();
}

bool Updater::change_version_file(double new_version) const
{
    return replaceFile(versionFileName, versionFileContent(new_version).toUtf8());
}

void Updater::update()
{
    lastErrorCount = 0;
    installedByRecovery = false;
    executableTransfer.reset();
    staging = std::make_unique<UpdateStaging>();
    try {
        progressValue = 0;
        report(QStringLiteral("Checke Version..."));
        const double version = get_new_version();
        fetcher.bindToRelease(versionText(version));
        if (version == 0.0)
            logTransferFailure();
        report(QStringLiteral("Hohle Updateinformationen..."));
        runHoldingInstallation(version);
    } catch (const std::exception& failure) {
        // Nothing may leave the slot: the window stays busy until update_finished arrives.
        writeErrorLogLine(QStringLiteral("update error: ") + QString::fromUtf8(failure.what()));
        lastErrorCount += commandStepFailure;
    }
    staging.reset();  // whatever was not committed is undone before the result is told
    emit update_finished(lastErrorCount);
}

// The installation lock keeps a second updater and every recovery out for the whole run; the
// in-use mark held exclusively keeps the planning program from starting while its files and
// databases change, and tells whether one runs now.
void Updater::runHoldingInstallation(double version)
{
    const InstallationLock lock;
    if (!lock.held()) {
        writeErrorLogLine(lock.openError()
                              ? cannotLock(installationLockFileName, lock.openError())
                              : QStringLiteral("update error: another update is running"));
        lastErrorCount = commandStepFailure;
        return;
    }
    // What the run leaves uncommitted goes while the lock still keeps others out.
    const auto discardStaging = qScopeGuard([this] { staging.reset(); });
    const InstallationIdle idle;
    if (idle.openError()) {
        writeErrorLogLine(cannotLock(inUseMarkFileName, idle.openError()));
        lastErrorCount = commandStepFailure;
        return;
    }
    if (!idle.held()) {
        writeErrorLogLine(u"update error: Quendix is running");
        report(quendixRunningStatus);
        lastErrorCount = executableStepFailure;
        return;
    }
    lastErrorCount =
        isNewerThanInstalled(version) ? execute_update_commands(lock, version) : commandStepFailure;
    if (lastErrorCount == 0 && !installedByRecovery)
        installRelease(version);
}

void Updater::release_databases()
{
    school_year_dbs.clear();
    mainDatabase.reset();
}

// A commit that a failure cut short in an earlier run of this start is finished first; its
// release is then installed and this run has nothing left to do.
bool Updater::completeEarlierUpdate(const InstallationLock& lock)
{
    installedByRecovery = readUpdateJournal(lock.root()).state == JournalState::Complete;
    if (recoverInterruptedUpdate(lock) == RecoveryOutcome::Consistent)
        return true;
    report(lastUpdateUnfinishedStatus);
    return false;
}

int Updater::execute_update_commands(const InstallationLock& lock, double version)
{
    if (!completeEarlierUpdate(lock))
        return commandStepFailure;
    if (installedByRecovery)
        return 0;
    openDatabases();
    const std::optional<QString> body =
        fetcher.fetchText(ReleaseAddresses::updateCommandsPath(version), commandFileMaxBytes);
    if (!body) {
        logTransferFailure();
        return commandStepFailure;
    }
    const QStringList lines = commandFileLines(*body);
    progressMaximum = 2 * static_cast<int>(lines.size()) + 5;
    progressValue = 0;
    report(QStringLiteral("Starte Datenbankupdate..."));
    const UpdateCommands commands = readCommandFile(lines);
    if (commandFileObserver)
        commandFileObserver(lines, commands, static_cast<int>(school_year_dbs.size()));
    if (!allRemotePathsPlain(commands.files) || !createListedDirectories(commands.directories) ||
        !downloadListedFiles(commands.files))
        return commands.errorCount + commandStepFailure;
    // The executable arrives before the first statement too, so the databases are
    // write-locked only from the first statement to the commit, never during a download.
    if (commands.errorCount == 0 && (!get_exe(version) || !lockDatabases(commands)))
        return executableStepFailure;
    const int count = commands.errorCount + runMainStatements(commands.mainStatements) +
                      runSchoolYearStatements(commands.schoolYearStatements);
    return stopRequested ? count + commandStepFailure : count;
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
        for (const std::unique_ptr<schoolYearDB>& database : school_year_dbs)
            databases.push_back(database.get());
    for (Database* database : databases) {
        // Any other failure is met again, and counted, by the statements.
        if (database->lock_for_update() != Database::UpdateLock::InUse)
            continue;
        writeErrorLogLine(QStringLiteral("update error: ") + database->dbpath() +
                          QStringLiteral(" is in use"));
        report(fileInUseStatus);
        for (Database* locked : databases)
            locked->rollback_update_transaction();
        return false;
    }
    return true;
}

bool Updater::get_exe(double version)
{
    report(QStringLiteral("Download der neuen Version..."));
    const auto announceInstall = [this] {
        report(QStringLiteral("Installieren der neuen Version..."));
    };
    ExecutableDownload download(fetcher, *staging, client.settings().maxFileBytes, stopRequested);
    const bool staged = download.stage(versionText(version), announceInstall);
    executableTransfer = download.taken();
    if (staged)
        return true;
    logTransferFailure();
    return false;
}

// Every failed transfer of a run leaves one line, signed build or not. A body that the staged
// file did not take is a file step's failure, which that step has logged with its cause.
void Updater::logTransferFailure() const
{
    const std::optional<TransferFailure>& failure = fetcher.lastTransferFailure();
    if (failure && failure->reason.kind != RequestFailure::Kind::NotTaken)
        writeErrorLogLine(QStringLiteral("download failed for ") + failure->repositoryPath +
                          QStringLiteral(": ") + failure->reason.text());
}

void Updater::report(const QString& status)
{
    emit update_progress(progressValue, progressMaximum, status);
    ++progressValue;
}

// A server that answers the run differently from the window's check must not get an older,
// equal or unreadable (0.0) release installed.
bool Updater::isNewerThanInstalled(double released) const
{
    const double installed = get_current_version();
    if (std::isfinite(released) && released > installed)
        return true;
    writeErrorLogLine(QStringLiteral("update refused: released version ") + versionText(released) +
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
            writeErrorLogLine(QStringLiteral("school year refused: id is no plain file name: ") +
                              printableLogPath(schoolYear.id));
        }
    }
}

UpdateCommands Updater::readCommandFile(const QStringList& lines)
{
    UpdateCommands commands;
    for (const QString& line : lines) {
        report(QStringLiteral("Lese Updatefile..."));
        if (!readCommandLine(line, commands))
            writeErrorLogLine(line);
    }
    return commands;
}

std::optional<QString> Updater::localTarget(const QString& localPath) const
{
    const InstallTarget target = confineToInstallation(localPath);
    if (target.accepted())
        return target.relative;
    writeErrorLogLine(target.refusal + QStringLiteral(": ") + printableLogPath(localPath));
    return std::nullopt;
}

// Checked before anything is created or fetched: a remote path must not climb out of the
// repository's files.
bool Updater::allRemotePathsPlain(const std::vector<FileRecord>& files) const
{
    for (const FileRecord& file : files) {
        if (!isPlainRepositoryPath(file.remotePath)) {
            writeErrorLogLine(QStringLiteral("remote path refused: ") + file.remotePath);
            return false;
        }
    }
    return true;
}

bool Updater::createListedDirectories(const std::vector<QString>& directories)
{
    for (const QString& directory : directories) {
        if (stopRequested)
            return false;
        report(QStringLiteral("Lege Pfad ") + directory + QStringLiteral(" an ..."));
        const std::optional<QString> target = localTarget(directory);
        if (!target || !createDirectories(*target))
            return false;
    }
    return true;
}

bool Updater::downloadListedFiles(const std::vector<FileRecord>& files)
{
    for (const FileRecord& file : files) {
        if (stopRequested)
            return false;
        const std::optional<QString> target = localTarget(file.localPath);
        if (!target)
            return false;
        const auto announceFile = [&] {
            report(QStringLiteral("Lege Datei ") + file.localPath + QStringLiteral(" an ..."));
        };
        if (!staging->stageDownload(fetcher, file.remotePath, *target, announceFile)) {
            logTransferFailure();
            return false;
        }
    }
    return true;
}

int Updater::runMainStatements(const std::vector<QString>& statements)
{
    int rejected = 0;
    staging->enlist({mainDatabase.get()}, statements);
    for (const QString& statement : statements) {
        if (stopRequested)
            break;
        report(QStringLiteral("Update main.sql..."));
        QString failure;
        if (!mainDatabase->execute_update_sql(statement, &failure)) {
            ++rejected;
            writeErrorLogLine(u"main DB error");
            writeErrorLogLine(failure);
            tellRejection(mainDatabase->dbpath(), statement, failure);
        }
    }
    return rejected;
}

int Updater::runSchoolYearStatements(const std::vector<QString>& statements)
{
    int rejected = 0;
    std::vector<Database*> databases;
    for (const std::unique_ptr<schoolYearDB>& database : school_year_dbs)
        databases.push_back(database.get());
    staging->enlist(databases, statements);
    for (const QString& statement : statements) {
        if (stopRequested)
            break;
        report(QStringLiteral("Update school_year dbs..."));
        for (const QString& id : refusedSchoolYears) {
            ++rejected;
            tellRejection(printableLogPath(id), statement,
                          QStringLiteral("school-year id is no plain file name"));
        }
        for (const std::unique_ptr<schoolYearDB>& database : school_year_dbs) {
            QString failure;
            if (!database->execute_update_sql(statement, &failure)) {
                ++rejected;
                writeErrorLogLine(u"DB sy error");
                writeErrorLogLine(failure);
                tellRejection(database->dbpath(), statement, failure);
            }
        }
    }
    return rejected;
}

void Updater::tellRejection(const QString& database, const QString& statement,
                            const QString& reason) const
{
    if (rejectionObserver)
        rejectionObserver(database, statement, reason);
}

// The commit point: until the journal is written, the installation is as before the run.
void Updater::installRelease(double version)
{
    if (stopRequested) {
        lastErrorCount += executableStepFailure;
        return;
    }
    const QString content = versionFileContent(version);
    if (!staging->stageContent(versionFileName, content.toUtf8())) {
        lastErrorCount += executableStepFailure;
        writeErrorLogLine(QStringLiteral("version file error: could not write ") + versionFileName);
        return;
    }
    // Statements of control characters grow sixfold in the journal's JSON: a command file
    // within its cap could otherwise write a journal that no recovery reads.
    if (!staging->journalFits(versionText(version))) {
        writeErrorLogLine(QStringLiteral("update error: update.journal would be larger than ") +
                          QString::number(maxUpdateJournalBytes / (1024 * 1024)) +
                          QStringLiteral(" MiB"));
        lastErrorCount += commandStepFailure;
        return;
    }
    switch (staging->commit(versionText(version), commitObserver)) {
    case UpdateStaging::CommitResult::Committed: return;
    case UpdateStaging::CommitResult::NotStarted:
        writeErrorLogLine(QStringLiteral("update error: could not write update.journal"));
        break;
    case UpdateStaging::CommitResult::InUse: report(fileInUseStatus); break;
    case UpdateStaging::CommitResult::Unfinished:
        writeErrorLogLine(QStringLiteral(
            "update error: the update is not complete; starting the updater again completes it"));
        report(updateUnfinishedStatus);
        break;
    }
    lastErrorCount += executableStepFailure;
}

}  // namespace quendix
