// Every file of a release under every transfer fault, and the local faults a run can meet:
// each cell runs a whole update against the local release server and states what it must end
// with — the error count, the error log, and every file below the working directory — and
// that the run's peak memory stayed bounded. A transfer cell's expectation follows from its
// file and its fault; each local fault has its own.

#include "fault_platform.h"
#include "release_forms.h"
#include "release_server.h"
#include "resident_memory.h"
#include "scratch_directory.h"
#include "sqlite_wait_counter.h"
#include "update_run_capture.h"

#include <QuendixUpdater/run/updater.h>
#include <quendix/db/main_db.h>
#include <quendix/db/school_year_db.h>
#include <quendix/update/update_recovery.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace quendix::testing {
namespace {

using namespace std::chrono_literals;

// A stalled cell ends after this; a healthy transfer on a loaded two-core machine under a
// sanitizer (about three times slower) never pauses this long, nor does the dripping server
// (a byte a second).
constexpr auto stallTimeout = 3s;
// The minimum speed, which a healthy local transfer exceeds a thousandfold, is judged over a
// window twice the stall limit: a stalled cell has gone silent within its first moments, so
// it is given up for the silence long before its window ends, never by which of two equal
// timers fires first.
constexpr auto minimumSpeedWindow = 2 * stallTimeout;
// Above every file of the release (the executable is the largest), far below what an endless
// body would reach before a time limit.
constexpr std::uint64_t maxFileBytes = 4 * 1024 * 1024;
// Beyond every cap: the declared length of an oversized body.
constexpr qint64 oversizedLength = qint64{1} << 40;
// What one run may add to the process's peak resident memory, whatever the server sends: the
// command file's 4 MiB cap doubled by the growing buffer, TLS and SQLite, with room to spare.
constexpr std::uint64_t maxRunMemoryGrowth = 64 * 1024 * 1024;
// No cell hangs while connecting; the limit only bounds a cell that goes wrong.
constexpr auto connectTimeout = 10s;

// ---- The installation and the release --------------------------------------------------

const QString releasedVersion = QStringLiteral("1.5");
const QStringList schoolYears{QStringLiteral("sy-a"), QStringLiteral("sy-b")};

// The full working directory has room for the installation and the data files of the
// release, not for the new executable; the full logo directory has room for the old logo only.
constexpr std::uint64_t fullWorkingDirectoryBytes = 2 * 1024 * 1024;
constexpr std::uint64_t fullLogoDirectoryBytes = 64 * 1024;
constexpr qsizetype newExecutableBytes = 3'000'000;
// Beyond one 128 KiB write block, so a transfer cut in its middle has already written into
// the temporary file.
constexpr qsizetype newLogoBytes = 300'000;
static_assert(newExecutableBytes > static_cast<qsizetype>(fullWorkingDirectoryBytes));
static_assert(newLogoBytes > static_cast<qsizetype>(fullLogoDirectoryBytes));

const QByteArray oldExecutable = patternBytes(150'000, 'o');
const QByteArray newExecutable = patternBytes(newExecutableBytes, 'n');
const QByteArray oldLogo = patternBytes(2'000, 'l');
const QByteArray newLogo = patternBytes(newLogoBytes, 'L');
const QByteArray manual = patternBytes(40'000, 'm');

const QByteArray commandFile =
    "# 1.5: a manual in a new directory, a new logo over the old one, a marker table everywhere\n"
    "path::docs/manual\n"
    "file::files/handbuch.pdf;docs/manual/handbuch.pdf;x\n"
    "file::files/AppLogo.png;res/AppLogo.png;x\n"
    "sql_command_main::CREATE TABLE release_marker (a)\n"
    "sql_command_school_year::CREATE TABLE release_marker (a)\n"
    "sql_command_school_year::INSERT INTO release_marker VALUES (1)\n";

// The files of the release, the first axis of the matrix; None where a fault strikes no
// transfer.
enum class Address { None, VersionFile, CommandFile, Manual, Logo, Executable };

const Address releaseFiles[] = {Address::VersionFile, Address::CommandFile, Address::Manual,
                                Address::Logo, Address::Executable};

const char* nameOf(Address address)
{
    switch (address) {
    case Address::VersionFile: return "VersionFile";
    case Address::CommandFile: return "CommandFile";
    case Address::Manual: return "Manual";
    case Address::Logo: return "Logo";
    case Address::Executable: return "Executable";
    case Address::None: break;
    }
    return "None";
}

void PrintTo(Address address, std::ostream* out)
{
    *out << nameOf(address);
}

QString repositoryPath(Address address)
{
    switch (address) {
    case Address::VersionFile: return QStringLiteral("config/version");
    case Address::CommandFile:
        return QStringLiteral("releases/%1/update_commands").arg(releasedVersion);
    case Address::Manual: return QStringLiteral("files/handbuch.pdf");
    case Address::Logo: return QStringLiteral("files/AppLogo.png");
    case Address::Executable: return QStringLiteral("releases/%1/Quendix.exe").arg(releasedVersion);
    case Address::None: break;
    }
    return {};
}

QByteArray releasedContent(Address address)
{
    switch (address) {
    case Address::VersionFile: return "version=" + releasedVersion.toUtf8();
    case Address::CommandFile: return commandFile;
    case Address::Manual: return manual;
    case Address::Logo: return newLogo;
    case Address::Executable: return newExecutable;
    case Address::None: break;
    }
    return {};
}

void publishRelease(const ReleaseServer& server)
{
    for (const Address address : releaseFiles)
        server.publish(repositoryPath(address), releasedContent(address));
}

// ---- The table --------------------------------------------------------------------------

// The second axis: what goes wrong.
enum class Fault {
    None,
    // At the cell's address. The certificate faults and the trusted control are a redirect
    // within the server, which from then on presents a certificate with that fault.
    Status404,
    Status500,
    DropAtStart,
    DropMidway,
    Stall,
    // Bodies without end (no length), declaring a length over every cap, and of one byte a
    // second: a cap or the minimum speed ends each.
    Endless,
    Oversized,
    Drip,
    UntrustedCertificate,
    WrongHostName,
    RedirectToTrusted,
    // A redirect to a second server on another port of the same host, and one to itself.
    RedirectToOtherPort,
    RedirectLoop,
    // In the working directory.
    PathBlockedByFile,
    LogoDirectoryReadOnly,
    LogoDirectoryFull,
    WorkingDirectoryReadOnly,
    WorkingDirectoryFull,
    // The same with the release offering a patch from the installed executable.
    WorkingDirectoryFullForThePatch,
    RegistryLockedBeyondBusyTimeout,
    RegistryLockedWithinBusyTimeout,
    SchoolYearDbNotSqlite,
};

const char* nameOf(Fault fault)
{
    switch (fault) {
    case Fault::None: return "NoFault";
    case Fault::Status404: return "Status404";
    case Fault::Status500: return "Status500";
    case Fault::DropAtStart: return "DropAtStart";
    case Fault::DropMidway: return "DropMidway";
    case Fault::Stall: return "Stall";
    case Fault::Endless: return "Endless";
    case Fault::Oversized: return "Oversized";
    case Fault::Drip: return "Drip";
    case Fault::UntrustedCertificate: return "UntrustedCertificate";
    case Fault::WrongHostName: return "WrongHostName";
    case Fault::RedirectToTrusted: return "RedirectToTrusted";
    case Fault::RedirectToOtherPort: return "RedirectToOtherPort";
    case Fault::RedirectLoop: return "RedirectLoop";
    case Fault::PathBlockedByFile: return "PathBlockedByFile";
    case Fault::LogoDirectoryReadOnly: return "LogoDirectoryReadOnly";
    case Fault::LogoDirectoryFull: return "LogoDirectoryFull";
    case Fault::WorkingDirectoryReadOnly: return "WorkingDirectoryReadOnly";
    case Fault::WorkingDirectoryFull: return "WorkingDirectoryFull";
    case Fault::WorkingDirectoryFullForThePatch: return "WorkingDirectoryFullForThePatch";
    case Fault::RegistryLockedBeyondBusyTimeout: return "RegistryLockedBeyondBusyTimeout";
    case Fault::RegistryLockedWithinBusyTimeout: return "RegistryLockedWithinBusyTimeout";
    case Fault::SchoolYearDbNotSqlite: return "SchoolYearDbNotSqlite";
    }
    return "?";
}

void PrintTo(Fault fault, std::ostream* out)
{
    *out << nameOf(fault);
}

// The faults of a transfer, each struck at every file of the release.
const Fault transferFaults[] = {
    Fault::Status404,
    Fault::Status500,
    Fault::DropAtStart,
    Fault::DropMidway,
    Fault::Stall,
    Fault::Endless,
    Fault::Oversized,
    Fault::Drip,
    Fault::UntrustedCertificate,
    Fault::WrongHostName,
    Fault::RedirectToTrusted,
    Fault::RedirectToOtherPort,
    Fault::RedirectLoop,
};

// What the run carried out; everything else must be byte for byte as before the run. A run
// is all or nothing: a failing one may leave only the directories it created.
struct Outcome {
    bool directory = false;  // docs/manual created
    bool installed = false;  // the whole release: manual, logo, statements, Quendix.exe, "version"
};

constexpr Outcome nothingDone{};
constexpr Outcome directoryCreated{.directory = true};
constexpr Outcome releaseInstalled{.directory = true, .installed = true};

struct Expectation {
    int errorCount;
    std::string log;  // what the run wrote to the error log
    Outcome outcome;
};

const Expectation installs{0, "", releaseInstalled};

// The reason a failed transfer names; no value where the transfer still succeeds.
std::optional<std::string> transferFailure(Fault fault)
{
    switch (fault) {
    case Fault::Status404: return "status 404";
    case Fault::Status500: return "status 500";
    case Fault::DropAtStart:
    case Fault::DropMidway: return "transfer incomplete";
    case Fault::Stall: return "no data for too long";
    case Fault::Endless:
    case Fault::Oversized: return "too large";
    case Fault::Drip: return "too slow";
    case Fault::UntrustedCertificate:
        return "certificate or TLS handshake refused: The issuer certificate of a locally looked "
               "up certificate could not be found; No certificates could be verified";
    case Fault::WrongHostName:
        return "certificate or TLS handshake refused: The host name did not match any of the "
               "valid hosts for this certificate";
    case Fault::RedirectToOtherPort: return "redirect to another server";
    case Fault::RedirectLoop: return "too many redirects";
    default: return std::nullopt;
    }
}

// Every failed transfer leaves one line with its path and reason, a lost version file no more
// than that. A lost version file or command file ends the run before it changes anything; a
// lost data file ends the command step; a lost executable counts 2000 after all commands ran.
// Either way the run is undone.
Expectation expectedAfterTransfer(Address file, Fault fault)
{
    const std::optional<std::string> reason = transferFailure(fault);
    if (!reason)
        return installs;
    const std::string failed =
        "download failed for " + repositoryPath(file).toStdString() + ": " + *reason + "\n";
    switch (file) {
    case Address::VersionFile: return {1000, failed, nothingDone};
    case Address::CommandFile: return {1000, failed, nothingDone};
    case Address::Executable: return {2000, failed, directoryCreated};
    default: return {1000, failed, directoryCreated};
    }
}

// The faults in the working directory, each with its own expectation, and the run without
// any fault.
const std::map<Fault, Expectation> localCells{
    {Fault::None, installs},
    {Fault::PathBlockedByFile,
     {1000, "update error: cannot create directory docs/manual: Not a directory\n", nothingDone}},
    {Fault::LogoDirectoryReadOnly,
     {1000, "update error: cannot write res/AppLogo.png.quendix-update: Read-only file system\n",
      directoryCreated}},
    {Fault::LogoDirectoryFull,
     {1000, "update error: cannot write res/AppLogo.png.quendix-update: No space left on device\n",
      directoryCreated}},
    // Without its lock no run may act on the installation.
    {Fault::WorkingDirectoryReadOnly,
     {1000, "update error: cannot create update.lock: Read-only file system\n", nothingDone}},
    {Fault::WorkingDirectoryFull,
     {2000, "update error: cannot write Quendix.exe.quendix-update: No space left on device\n",
      directoryCreated}},
    // The patch is decoded into a mapping of the staged file: the disk fills while the file is
    // laid out for it, a failed write, never a page of the mapping without room.
    {Fault::WorkingDirectoryFullForThePatch,
     {2000,
      "update error: cannot write Quendix.exe.quendix-update: No space left on device\n"
      "patch not used for releases/1.5/patches/Quendix.exe.from-1.0.zst: the decoded file "
      "cannot be written\n"
      "update error: cannot write Quendix.exe.quendix-update: No space left on device\n",
      directoryCreated}},
    // A database that another program holds is refused before the first statement.
    {Fault::RegistryLockedBeyondBusyTimeout,
     {2000, "update error: dbs/main_db.sql is in use\n", directoryCreated}},
    {Fault::RegistryLockedWithinBusyTimeout, installs},
    {Fault::SchoolYearDbNotSqlite,
     {2,
      "DB sy error\nrejected in dbs/sy-b.sql, release 1.5, SQLite: file is not a database (26); "
      "statement: CREATE TABLE release_marker (a)\n"
      "DB sy error\nrejected in dbs/sy-b.sql, release 1.5, SQLite: file is not a database (26); "
      "statement: INSERT INTO release_marker VALUES (1)\n",
      directoryCreated}},
};

std::vector<Fault> localFaults()
{
    std::vector<Fault> faults;
    for (const auto& [fault, expected] : localCells)
        faults.push_back(fault);
    return faults;
}

// A cell: a file of the release and a transfer fault, or None and a local fault.
using Cell = std::tuple<Address, Fault>;

Expectation expectedFor(const Cell& cell)
{
    const auto [address, fault] = cell;
    return address == Address::None ? localCells.at(fault) : expectedAfterTransfer(address, fault);
}

std::string cellName(const ::testing::TestParamInfo<Cell>& info)
{
    const auto [address, fault] = info.param;
    return address == Address::None ? nameOf(fault)
                                    : std::string(nameOf(address)) + "_" + nameOf(fault);
}

// ---- Helpers ----------------------------------------------------------------------------

// Rows of the marker table, or no value when the table is missing or the file unreadable.
std::optional<int> markerRows(const QString& databasePath)
{
    sqlite3* db = nullptr;
    std::optional<int> rows;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM release_marker", -1, &count, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            rows = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
    }
    sqlite3_close(db);
    return rows;
}

// The write lock of a database, held by a connection on a thread of its own as the planning
// program holds it while it writes: other connections still read, and every writer waits.
// It is given up on request, or, when so made, as soon as another connection of this process
// waits for it (SQLite's busy timeout sleeps), so the run is shown to have waited and is never
// merely too slow to meet the lock. The two threads share atomics only: under
// ThreadSanitizer, once QProcess has started the release server, the main thread's mutex and
// condition-variable hand-overs go unseen and would be reported as races.
class ForeignWriteLock {
public:
    enum class Release { OnRequest, OnceWaitedFor };

    ForeignWriteLock(const QString& databasePath, Release release)
        : releaseOnWait(release == Release::OnceWaitedFor),
          holder([this, path = databasePath.toUtf8()] { hold(path); })
    {
        while (state.load() == State::Starting)
            std::this_thread::sleep_for(pollInterval);
    }
    ~ForeignWriteLock()
    {
        release();
        holder.join();
    }
    ForeignWriteLock(const ForeignWriteLock&) = delete;
    ForeignWriteLock& operator=(const ForeignWriteLock&) = delete;

    [[nodiscard]] bool locked() const { return state.load() == State::Locked; }
    // Whether the lock was given up because another connection waited for it.
    [[nodiscard]] bool releasedForAWaiter() const { return releasedForWaiter.load(); }
    void release() { releaseRequested = true; }

private:
    enum class State { Starting, Locked, Failed };
    // Far below the waits that matter here: the busy timeout of seconds.
    static constexpr auto pollInterval = 1ms;

    void hold(const QByteArray& path)
    {
        sqlite3* db = nullptr;
        const bool taken =
            sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        const std::uint64_t waitsWhenLocked = sqliteWaits();
        state = taken ? State::Locked : State::Failed;
        while (!releaseRequested.load()) {
            if (releaseOnWait && sqliteWaits() != waitsWhenLocked) {
                releasedForWaiter = true;
                break;
            }
            std::this_thread::sleep_for(pollInterval);
        }
        if (taken)
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);  // nothing was written
        sqlite3_close(db);
    }

    const bool releaseOnWait;
    std::atomic<State> state = State::Starting;
    std::atomic<bool> releaseRequested = false;
    std::atomic<bool> releasedForWaiter = false;
    std::thread holder;  // last: it starts once everything it uses exists
};

void putChecked(const QString& path, const QByteArray& content)
{
    writeFile(path, content);
    ASSERT_EQ(fileContent(path), content) << path.toStdString();
}

// Version 1.0 with two registered school years, each with its database.
void createInstallation()
{
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("dbs")));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("res")));
    ASSERT_NO_FATAL_FAILURE(putChecked(QStringLiteral("Quendix.exe"), oldExecutable));
    ASSERT_NO_FATAL_FAILURE(putChecked(QStringLiteral("version"), "version=1.0"));
    ASSERT_NO_FATAL_FAILURE(putChecked(QStringLiteral("res/AppLogo.png"), oldLogo));
    mainDB registry;
    for (const QString& id : schoolYears) {
        ASSERT_TRUE(registry.insert_new_object(object_school_year(id, id, 2024, {33, 34}, 1, 0)));
        const schoolYearDB database(id);
        ASSERT_TRUE(QFileInfo::exists(database.dbpath()));
    }
}

// ---- The matrix -------------------------------------------------------------------------

class FaultMatrixTest : public ::testing::TestWithParam<Cell> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(installSqliteWaitCounter());
        ASSERT_TRUE(directory.isValid());
        ASSERT_FALSE(server.baseUrl().isEmpty()) << server.startError().toStdString();
        publishRelease(server);
        ASSERT_NO_FATAL_FAILURE(prepareFileSystems());
        if (IsSkipped())
            return;
        ASSERT_NO_FATAL_FAILURE(createInstallation());
        ASSERT_NO_FATAL_FAILURE(armFault());
        entriesBefore = ScratchWorkingDirectory::entries();
        for (const QString& entry : entriesBefore)
            if (QFileInfo(entry).isFile())
                filesBefore[entry] = fileContent(entry);
    }

    void TearDown() override
    {
        registryLock.reset();
        // Innermost first; then the scratch directory below can be removed.
        for (auto mount = mounts.rbegin(); mount != mounts.rend(); ++mount) {
            const PlatformResult unmounted = unmount(*mount);
            EXPECT_TRUE(unmounted.done()) << unmounted.failure;
        }
    }

    // One request that no cell has a fault on; it answers 404 at once.
    void warmUpNetwork() const
    {
        EXPECT_EQ(HttpsClient(server.settings())
                      .getText(server.repositoryUrl(QStringLiteral("warm-up")), 1024)
                      .body,
                  std::nullopt);
    }

    CapturedRun runUpdate()
    {
        HttpsSettings settings = server.settings(connectTimeout, stallTimeout);
        settings.minimumSpeedWindow = minimumSpeedWindow;
        settings.maxFileBytes = maxFileBytes;
        Updater updater(server.baseUrl(), settings);
        CapturedRun result = quendix::testing::runUpdate(updater, [&](const QString& status) {
            if (registryLock && status == lockReleasedAt)
                registryLock->release();
        });  // the updater closes its databases here
        if (fault() == Fault::RegistryLockedWithinBusyTimeout) {
            EXPECT_TRUE(registryLock->releasedForAWaiter()) << "the run never waited for the lock";
        }
        return result;
    }

    void expectFilesFor(const Outcome& outcome) const
    {
        QStringList expected = entriesBefore;
        if (outcome.directory)
            expected << QStringLiteral("docs") << QStringLiteral("docs/manual");
        if (outcome.installed)
            expected << QStringLiteral("docs/manual/handbuch.pdf");
        expected.removeDuplicates();
        expected.sort();
        EXPECT_EQ(ScratchWorkingDirectory::entries(), expected)
            << "a file or directory too many or missing";

        if (outcome.installed) {
            EXPECT_EQ(fileContent(QStringLiteral("docs/manual/handbuch.pdf")), manual);
        }
        const std::map<QString, QByteArray> replaced{
            {QStringLiteral("Quendix.exe"), newExecutable},
            {QStringLiteral("version"), "version=" + releasedVersion.toUtf8()},
            {QStringLiteral("res/AppLogo.png"), newLogo},
        };
        const std::map<QString, int> databases{
            {QStringLiteral("dbs/main_db.sql"), 0},
            {QStringLiteral("dbs/sy-a.sql"), 1},
            {QStringLiteral("dbs/sy-b.sql"), 1},
        };
        for (const auto& [path, content] : filesBefore) {
            SCOPED_TRACE(path.toStdString());
            if (const auto file = replaced.find(path);
                file != replaced.end() && outcome.installed) {
                EXPECT_EQ(fileContent(path), file->second)
                    << "not replaced with the released content";
            } else if (const auto db = databases.find(path);
                       db != databases.end() && outcome.installed) {
                EXPECT_EQ(markerRows(path), db->second) << "statements not committed";
            } else {
                EXPECT_EQ(fileContent(path), content) << "changed although the run failed";
            }
        }
    }

private:
    Address address() const { return std::get<Address>(GetParam()); }
    Fault fault() const { return std::get<Fault>(GetParam()); }

    void requireMountNamespace()
    {
        if (!privateMountNamespace().done())
            GTEST_SKIP() << "needs a private mount namespace: " << privateMountNamespace().failure;
    }

    void mountScratch(const QString& path, std::uint64_t byteLimit)
    {
        const std::filesystem::path absolute = QDir(path).absolutePath().toStdString();
        const PlatformResult mounted = mountScratchFileSystem(absolute, byteLimit);
        ASSERT_TRUE(mounted.done()) << mounted.failure;
        mounts.push_back(absolute);
    }

    // The working directory itself becomes a fresh tmpfs; it is entered anew, since the
    // process still stands in the directory underneath.
    void mountWorkingDirectory(std::uint64_t byteLimit)
    {
        const QString here = QDir::currentPath();
        ASSERT_NO_FATAL_FAILURE(mountScratch(here, byteLimit));
        ASSERT_TRUE(QDir::setCurrent(here));
    }

    void prepareFileSystems()
    {
        switch (fault()) {
        case Fault::LogoDirectoryReadOnly:
        case Fault::LogoDirectoryFull:
            ASSERT_NO_FATAL_FAILURE(requireMountNamespace());
            if (IsSkipped())
                return;
            ASSERT_TRUE(QDir().mkdir(QStringLiteral("res")));
            ASSERT_NO_FATAL_FAILURE(
                mountScratch(QStringLiteral("res"),
                             fault() == Fault::LogoDirectoryFull ? fullLogoDirectoryBytes : 0));
            break;
        case Fault::WorkingDirectoryReadOnly:
            ASSERT_NO_FATAL_FAILURE(requireMountNamespace());
            if (IsSkipped())
                return;
            ASSERT_NO_FATAL_FAILURE(mountWorkingDirectory(0));
            // Only the executable and the version file lie in the part that becomes read-only.
            for (const QString& writable :
                 {QStringLiteral("dbs"), QStringLiteral("res"), QStringLiteral("docs")}) {
                ASSERT_TRUE(QDir().mkdir(writable));
                ASSERT_NO_FATAL_FAILURE(mountScratch(writable, 0));
            }
            break;
        case Fault::WorkingDirectoryFull:
        case Fault::WorkingDirectoryFullForThePatch:
            ASSERT_NO_FATAL_FAILURE(requireMountNamespace());
            if (IsSkipped())
                return;
            ASSERT_NO_FATAL_FAILURE(mountWorkingDirectory(fullWorkingDirectoryBytes));
            break;
        default: break;
        }
    }

    // The released file moved to another path of the same server, which presents a
    // certificate of that kind to the client's new connection there.
    void redirectWithCertificate(const char* certificate, const QString& path)
    {
        const QString moved = QStringLiteral("moved/") + path;
        server.publish(moved, releasedContent(address()));
        server.setFault(path, {{"redirect", moved}, {"switch_certificate", certificate}});
    }

    // A patch from the installed executable and the description offering it.
    void publishPatch() const
    {
        const QString patch = QStringLiteral("patches/Quendix.exe.from-1.0.zst");
        const QByteArray frame = zstdFrame(newExecutable, oldExecutable);
        const QString folder = QStringLiteral("releases/%1/").arg(releasedVersion);
        server.publish(folder + patch, frame);
        server.publish(folder + QStringLiteral("Quendix.exe.forms"),
                       targetLine(newExecutable) + patchLine(patch, frame, oldExecutable));
    }

    void redirectToOtherPort(const QString& path)
    {
        second.emplace(ReleaseServer::Certificate::Trusted, server);
        ASSERT_FALSE(second->baseUrl().isEmpty()) << second->startError().toStdString();
        publishRelease(*second);
        server.setFault(path, {{"redirect", second->repositoryUrl(path)}});
    }

    void armFault()
    {
        const QString path = repositoryPath(address());
        const qsizetype half = releasedContent(address()).size() / 2;
        switch (fault()) {
        case Fault::None: break;
        case Fault::Status404: server.setFault(path, {{"status", 404}}); break;
        case Fault::Status500: server.setFault(path, {{"status", 500}}); break;
        case Fault::DropAtStart: server.setFault(path, {{"close", true}}); break;
        case Fault::DropMidway: server.setFault(path, {{"drop_after", half}}); break;
        case Fault::Stall: server.setFault(path, {{"stall_after", half}}); break;
        case Fault::Endless: server.setFault(path, {{"endless", true}}); break;
        case Fault::Oversized:
            server.setFault(path, {{"endless", true}, {"content_length", oversizedLength}});
            break;
        case Fault::Drip: server.setFault(path, {{"drip", 1}}); break;
        case Fault::UntrustedCertificate: redirectWithCertificate("untrusted", path); break;
        case Fault::WrongHostName: redirectWithCertificate("wrong-host", path); break;
        case Fault::RedirectToTrusted: redirectWithCertificate("trusted", path); break;
        case Fault::RedirectToOtherPort: ASSERT_NO_FATAL_FAILURE(redirectToOtherPort(path)); break;
        case Fault::RedirectLoop: server.setFault(path, {{"redirect", path}}); break;
        case Fault::PathBlockedByFile:
            ASSERT_NO_FATAL_FAILURE(
                putChecked(QStringLiteral("docs"), "a file where the directory docs/ must be\n"));
            break;
        case Fault::LogoDirectoryReadOnly: {
            const PlatformResult readOnly = remountReadOnly(mounts.back());
            ASSERT_TRUE(readOnly.done()) << readOnly.failure;
            break;
        }
        case Fault::WorkingDirectoryReadOnly: {
            const PlatformResult readOnly = remountReadOnly(mounts.front());
            ASSERT_TRUE(readOnly.done()) << readOnly.failure;
            break;
        }
        case Fault::LogoDirectoryFull:
        case Fault::WorkingDirectoryFull: break;  // full by its size
        case Fault::WorkingDirectoryFullForThePatch: publishPatch(); break;
        case Fault::RegistryLockedBeyondBusyTimeout:
            // Held until the run has given up locking it, i.e. beyond the busy timeout.
            lockReleasedAt = QStringLiteral(
                "Eine Datei von Quendix ist in Benutzung. Bitte "
                "Quendix schließen und das Update erneut starten.");
            registryLock.emplace(QStringLiteral("dbs/main_db.sql"),
                                 ForeignWriteLock::Release::OnRequest);
            ASSERT_TRUE(registryLock->locked());
            break;
        case Fault::RegistryLockedWithinBusyTimeout:
            // Given up once the run waits for it: well within the wait.
            registryLock.emplace(QStringLiteral("dbs/main_db.sql"),
                                 ForeignWriteLock::Release::OnceWaitedFor);
            ASSERT_TRUE(registryLock->locked());
            break;
        case Fault::SchoolYearDbNotSqlite:
            ASSERT_NO_FATAL_FAILURE(
                putChecked(QStringLiteral("dbs/sy-b.sql"),
                           QByteArray("Notizen zum Schuljahr, keine Datenbank.\n").repeated(200)));
            break;
        }
    }

    ScratchWorkingDirectory directory;
    ReleaseServer server;
    std::optional<ReleaseServer> second;  // after `server`, whose certificates it shares
    std::vector<std::filesystem::path> mounts;
    std::optional<ForeignWriteLock> registryLock;
    QString lockReleasedAt;
    QStringList entriesBefore;
    std::map<QString, QByteArray> filesBefore;
};

TEST_P(FaultMatrixTest, EndsWithTheCountTheLogAndTheFilesOfItsCell)
{
    const Expectation expected = expectedFor(GetParam());

    // Loaded before measuring: Qt Network and its TLS backend are not a run's memory.
    warmUpNetwork();
    const bool peakReset = resetPeakResidentBytes();
    const std::optional<std::uint64_t> peakBefore = peakResidentBytes();

    const CapturedRun result = runUpdate();

    if (peakReset && peakBefore) {
        EXPECT_LT(*peakResidentBytes(), *peakBefore + maxRunMemoryGrowth);
    }
    EXPECT_EQ(result.finished, std::vector<int>{expected.errorCount})
        << "exactly one update_finished";
    EXPECT_EQ(result.log, expected.log);
    expectFilesFor(expected.outcome);
}

INSTANTIATE_TEST_SUITE_P(Transfer, FaultMatrixTest,
                         ::testing::Combine(::testing::ValuesIn(releaseFiles),
                                            ::testing::ValuesIn(transferFaults)),
                         cellName);
INSTANTIATE_TEST_SUITE_P(Local, FaultMatrixTest,
                         ::testing::Combine(::testing::Values(Address::None),
                                            ::testing::ValuesIn(localFaults())),
                         cellName);

// A disk that fills up once the first database has committed: the other databases cannot
// commit, so the installation holds part of the release. The run says the update is not
// complete, the old executable and version stand, and every start until space is freed leaves
// the journal for a later one (the window then offers no update); the start after that
// completes the update.
class DiskFullAtCommitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!privateMountNamespace().done())
            GTEST_SKIP() << "needs a private mount namespace: " << privateMountNamespace().failure;
        ASSERT_TRUE(directory.isValid());
        ASSERT_FALSE(server.baseUrl().isEmpty()) << server.startError().toStdString();
        publishRelease(server);
        const QString here = QDir::currentPath();
        const PlatformResult mounted =
            mountScratchFileSystem(here.toStdString(), roomForTheRelease);
        ASSERT_TRUE(mounted.done()) << mounted.failure;
        mount = here.toStdString();
        ASSERT_TRUE(QDir::setCurrent(here));
        ASSERT_NO_FATAL_FAILURE(createInstallation());
    }

    void TearDown() override
    {
        if (mount.empty())
            return;
        const PlatformResult unmounted = unmount(mount);
        EXPECT_TRUE(unmounted.done()) << unmounted.failure;
    }

    // Takes every byte that is left; a failed commit frees its own journal's, which is taken
    // again before the next try.
    static void fillDisk()
    {
        QFile filler(QStringLiteral("filler"));
        if (!filler.open(QIODevice::Append | QIODevice::Unbuffered))
            return;
        for (const qsizetype size : {64 * 1024, 4 * 1024, 1}) {
            const QByteArray block(size, 'f');
            while (filler.write(block) == size) {
            }
        }
    }

    static constexpr std::uint64_t roomForTheRelease = 16 * 1024 * 1024;
    ScratchWorkingDirectory directory;
    ReleaseServer server;
    std::filesystem::path mount;
};

TEST_F(DiskFullAtCommitTest, LeavesNoMixThatLooksFinished)
{
    Updater updater(server.baseUrl(), server.settings());
    updater.setCommitObserver([](const QString& step) {
        // After the registry's commit, and before each try to complete the rest.
        if (step == QStringLiteral("database committed: dbs/main_db.sql") ||
            step == QStringLiteral("database complete: dbs/main_db.sql"))
            fillDisk();
    });

    const CapturedRun result = runUpdate(updater);

    EXPECT_EQ(result.finished, std::vector<int>{2000});
    EXPECT_EQ(result.failures,
              std::vector<Updater::RunFailure>{Updater::RunFailure::CommitUnfinished});
    EXPECT_NE(result.log.find("database or disk is full"), std::string::npos) << result.log;
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), oldExecutable);
    EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.0");
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("update.journal")));
    EXPECT_NE(markerRows(QStringLiteral("dbs/main_db.sql")), std::nullopt)
        << "the registry committed before the disk filled";
    EXPECT_EQ(markerRows(QStringLiteral("dbs/sy-a.sql")), std::nullopt);
    fillDisk();
    EXPECT_EQ(recoverInterruptedUpdate("."), RecoveryOutcome::Unfinished)
        << "the disk is still full";
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), oldExecutable);

    ASSERT_TRUE(QFile::remove(QStringLiteral("filler")));
    EXPECT_EQ(recoverInterruptedUpdate("."), RecoveryOutcome::Consistent);
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), newExecutable);
    EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.5");
    EXPECT_EQ(fileContent(QStringLiteral("res/AppLogo.png")), newLogo);
    for (const char* database : {"dbs/main_db.sql", "dbs/sy-a.sql", "dbs/sy-b.sql"})
        EXPECT_NE(markerRows(QString::fromLatin1(database)), std::nullopt) << database;
}

}  // namespace
}  // namespace quendix::testing
