// Streamed download of the executable through an update run (get_exe), against the curl
// command fetching the same address from the same local HTTPS server, alternating, in one
// run; the run's own requests for the version and the command file count against it. The
// run is measured twice: without signatures, and with every file's minisign signature
// checked (the executable hashed while it streams). The checked run is also set against what
// a careful maintainer would do by hand: curl, then `minisign -V` on the file it fetched.
// Also shows that the benchmark process's peak resident memory does not grow with the
// file: it is read after a 32 MiB and again after a 256 MiB download, both runs included.
// Usage: updater_download_bench [repetitions=9]; the last line is a tab-separated summary for
// bench/run-bench.sh.

#include "bench_platform.h"
#include "bench_support.h"

#include <minisign_tool.h>
#include <release_server.h>
#include <scratch_directory.h>

#include <QuendixUpdater/run/updater.h>

#include <QCryptographicHash>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>

using namespace quendix;
using namespace quendix::bench;
using quendix::testing::MinisignTool;
using quendix::testing::ReleaseServer;
using quendix::testing::ScratchWorkingDirectory;
using quendix::testing::writeFile;

namespace {

constexpr qint64 mebibyte = 1024 * 1024;
const QString executablePath = QStringLiteral("releases/1.5/Quendix.exe");

// Pseudo-random content written a mebibyte at a time, so that it is never held whole.
void writeRandomFile(const QString& path, qint64 mebibytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write ") + path);
    QByteArray chunk(mebibyte, Qt::Uninitialized);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (qint64 i = 0; i < mebibytes; ++i) {
        for (qsizetype j = 0; j + 8 <= chunk.size(); j += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(chunk.data() + j, &state, 8);
        }
        file.write(chunk);
    }
}

QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        fail(QStringLiteral("cannot read ") + path);
    return hash.result();
}

// Every run starts from an older installed version: a run never installs the same one again.
void runUpdate(Updater& updater)
{
    writeFile(QStringLiteral("version"), "version=1.0");
    updater.update();
    if (updater.error_count() != 0)
        fail(QStringLiteral("update run ended with %1").arg(updater.error_count()));
}

void runCurl(const QString& curl, const ReleaseServer& server, const QString& target)
{
    QProcess process;
    process.start(curl,
                  {QStringLiteral("-s"), QStringLiteral("-o"), target, QStringLiteral("--cacert"),
                   server.caFile(),
                   server.baseUrl() + QStringLiteral("/raw/branch/master/") + executablePath});
    if (!process.waitForFinished(600'000) || process.exitCode() != 0)
        fail(QStringLiteral("curl failed"));
}

// curl, then minisign checking the fetched file against the published signature.
void runCurlAndMinisign(const QString& curl, const QString& minisign, const ReleaseServer& server,
                        const MinisignTool& key, const QString& target)
{
    runCurl(curl, server, target);
    QProcess process;
    process.start(minisign,
                  {QStringLiteral("-V"), QStringLiteral("-q"), QStringLiteral("-P"),
                   key.publicKeyLine(), QStringLiteral("-m"), target, QStringLiteral("-x"),
                   server.filePath(executablePath + QStringLiteral(".minisig"))});
    if (!process.waitForFinished(600'000) || process.exitCode() != 0)
        fail(QStringLiteral("minisign refused the fetched executable"));
}

void sign(const MinisignTool& key, const ReleaseServer& server, const QString& repositoryPath)
{
    const QByteArray signature =
        key.signature(server.filePath(repositoryPath), key.trustedCommentFor(repositoryPath));
    if (signature.isEmpty())
        fail(QStringLiteral("cannot sign ") + repositoryPath + QStringLiteral(": ") + key.error());
    server.publish(repositoryPath + QStringLiteral(".minisig"), signature);
}

void publishSignedExecutable(const MinisignTool& key, const ReleaseServer& server, qint64 mebibytes)
{
    writeRandomFile(server.filePath(executablePath), mebibytes);
    sign(key, server, executablePath);
}

long peakMiB()
{
    return peakResidentKiB().value_or(-1024) / 1024;
}

}  // namespace

int main(int argc, char** argv)
{
    const int repetitions = repetitionsArgument(argc, argv, 9);
    QCoreApplication application(argc, argv);  // requests wait in a local event loop
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    const QString minisign = QStandardPaths::findExecutable(QStringLiteral("minisign"));
    if (curl.isEmpty() || minisign.isEmpty())
        fail(QStringLiteral("the curl or the minisign command is missing"));
    ReleaseServer server;
    if (server.baseUrl().isEmpty())
        fail(server.startError());
    const MinisignTool key;
    if (key.publicKeyLine().isEmpty())
        fail(QStringLiteral("no minisign key: ") + key.error());
    server.publishVersion("version=1.5");
    server.publish(QStringLiteral("releases/1.5/update_commands"), "# executable only\n");
    sign(key, server, QStringLiteral("config/version"));
    sign(key, server, QStringLiteral("releases/1.5/update_commands"));
    ScratchWorkingDirectory directory;
    if (!directory.isValid() || !QDir().mkdir(QStringLiteral("dbs")))
        fail(QStringLiteral("no working directory"));
    const HttpsSettings https = server.settings(std::chrono::seconds(10), std::chrono::seconds(30));
    Updater updater(server.baseUrl(), https, ReleaseTrust{});
    Updater verifying(server.baseUrl(), https, key.trust());

    publishSignedExecutable(key, server, 32);
    runUpdate(updater);
    runUpdate(verifying);
    const long peakAfterSmall = peakMiB();
    publishSignedExecutable(key, server, 256);
    runUpdate(updater);
    runUpdate(verifying);
    const long peakAfterLarge = peakMiB();
    if (sha256Of(QStringLiteral("Quendix.exe")) != sha256Of(server.filePath(executablePath)))
        fail(QStringLiteral("downloaded executable differs"));

    const QString curlTarget =
        QDir(directory.outsidePath()).filePath(QStringLiteral("curl-Quendix.exe"));
    flushFileSystems();
    std::vector<double> ours, verified, theirs, theirsChecked;
    // The sides take turns in a rotating order, so that none always runs first.
    const std::function<void()> sides[] = {
        [&] { ours.push_back(secondsFor([&] { runUpdate(updater); })); },
        [&] { verified.push_back(secondsFor([&] { runUpdate(verifying); })); },
        [&] { theirs.push_back(secondsFor([&] { runCurl(curl, server, curlTarget); })); },
        [&] {
            theirsChecked.push_back(
                secondsFor([&] { runCurlAndMinisign(curl, minisign, server, key, curlTarget); }));
        },
    };
    constexpr int sideCount = static_cast<int>(std::size(sides));
    for (int i = 0; i < repetitions; ++i) {
        for (int side = 0; side < sideCount; ++side)
            sides[(i + side) % sideCount]();
    }
    if (QFileInfo(curlTarget).size() != 256 * mebibyte)
        fail(QStringLiteral("curl fetched a different size"));

    const double oursMiBs = 256 / median(ours);
    const double verifiedMiBs = 256 / median(verified);
    const double curlMiBs = 256 / median(theirs);
    const double checkedCurlMiBs = 256 / median(theirsChecked);
    std::printf("256 MiB over local HTTPS, median of %d\n", repetitions);
    std::printf("  update run (get_exe):          %8.3f s  %7.1f MiB/s\n", median(ours), oursMiBs);
    std::printf("  update run, signatures checked:%8.3f s  %7.1f MiB/s\n", median(verified),
                verifiedMiBs);
    std::printf("  curl -s -o:                    %8.3f s  %7.1f MiB/s\n", median(theirs),
                curlMiBs);
    std::printf("  curl, then minisign -V:        %8.3f s  %7.1f MiB/s\n", median(theirsChecked),
                checkedCurlMiBs);
    std::printf("  throughput ratio, unsigned:    %8.2f  (target >= 0.95)\n", oursMiBs / curlMiBs);
    std::printf("  throughput ratio, verified:    %8.2f  (target >= 0.95)\n",
                verifiedMiBs / curlMiBs);
    std::printf("  verified vs. curl + minisign:  %8.2f\n", verifiedMiBs / checkedCurlMiBs);
    std::printf("peak resident memory of this process\n");
    std::printf("  after 32 MiB:  %4ld MiB\n", peakAfterSmall);
    std::printf("  after 256 MiB: %4ld MiB  (target < 64)\n", peakAfterLarge);
    std::printf("  growth:        %4ld MiB  (target <= 4)\n", peakAfterLarge - peakAfterSmall);
    std::printf(
        "summary\tdownload 256 MiB, local HTTPS (update run)\t%.1f MiB/s\t%.1f MiB/s\t%.2f\tvs. "
        "curl; "
        "throughput, higher is better; peak RSS %ld MiB (+%ld over 32 MiB); median of %d\n",
        oursMiBs, curlMiBs, oursMiBs / curlMiBs, peakAfterLarge, peakAfterLarge - peakAfterSmall,
        repetitions);
    std::printf(
        "summary\tdownload 256 MiB, signatures checked\t%.1f MiB/s\t%.1f MiB/s\t%.2f\tvs. curl; "
        "minisign prehashed, BLAKE2b while streaming; same peak RSS; median of %d\n",
        verifiedMiBs, curlMiBs, verifiedMiBs / curlMiBs, repetitions);
    std::printf(
        "summary\tdownload 256 MiB, signatures checked\t%.1f MiB/s\t%.1f MiB/s\t%.2f\tvs. curl "
        "followed by minisign -V on the fetched file; median of %d\n",
        verifiedMiBs, checkedCurlMiBs, verifiedMiBs / checkedCurlMiBs, repetitions);
    return 0;
}
