// Streamed download of the executable through an update run (get_exe), against the curl
// command fetching the same address from the same local HTTPS server, alternating, in one
// run; the run's own requests for the version and the command file count against it. The
// run is measured twice: without signatures, and with every file's minisign signature
// checked (the executable hashed while it streams). The checked run is also set against what
// a careful maintainer would do by hand: curl, then `minisign -V` on the file it fetched.
// Each run's CPU time (user + system) is taken too: the update run's from this process, Qt
// Network's thread included, curl's and minisign's from the ended children. Ratios are taken
// per round, whose runs share the machine's load of the moment, and their median reported.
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

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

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

constexpr double gibibytes = 0.25;  // of the 256 MiB file

enum class CpuOf { Self, Children };

struct Sample {
    double seconds = 0;
    double cpu = 0;  // user + system
};

// The update run's CPU is this process's, Qt Network's thread included; curl's and minisign's
// are those of the ended children.
Sample measure(CpuOf cpuOf, const std::function<void()>& action)
{
    const CpuSeconds before = cpuSeconds().value_or(CpuSeconds{});
    const double seconds = secondsFor(action);
    const CpuSeconds after = cpuSeconds().value_or(CpuSeconds{});
    const double cpu =
        cpuOf == CpuOf::Self ? after.self - before.self : after.children - before.children;
    return {seconds, cpu};
}

struct Side {
    const char* name;
    CpuOf cpuOf;
    std::vector<Sample> samples;

    [[nodiscard]] std::vector<double> values(double Sample::*field) const
    {
        std::vector<double> result;
        for (const Sample& sample : samples)
            result.push_back(sample.*field);
        return result;
    }
    [[nodiscard]] double medianSeconds() const { return median(values(&Sample::seconds)); }
    [[nodiscard]] double mibPerSecond() const { return 256 / medianSeconds(); }
    [[nodiscard]] double cpuPerGiB() const { return median(values(&Sample::cpu)) / gibibytes; }
    [[nodiscard]] double fastest() const
    {
        const auto all = values(&Sample::seconds);
        return *std::min_element(all.begin(), all.end());
    }
    [[nodiscard]] double slowest() const
    {
        const auto all = values(&Sample::seconds);
        return *std::max_element(all.begin(), all.end());
    }
};

// The median over the rounds of numerator / denominator, each round's pair taken together.
double pairedMedian(const Side& numerator, const Side& denominator, double Sample::*field)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < numerator.samples.size(); ++i)
        ratios.push_back(numerator.samples[i].*field / denominator.samples[i].*field);
    return median(ratios);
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
    if (!cpuSeconds())
        fail(QStringLiteral("no CPU times on this platform"));
    Side ours{"update run (get_exe):", CpuOf::Self, {}};
    Side verified{"update run, signatures checked:", CpuOf::Self, {}};
    Side theirs{"curl -s -o:", CpuOf::Children, {}};
    Side theirsChecked{"curl, then minisign -V:", CpuOf::Children, {}};
    // The sides take turns in a rotating order, so that none always runs first; a round's
    // four runs are close in time and share the machine's load, so ratios are taken per round.
    const std::pair<Side*, std::function<void()>> sides[] = {
        {&ours, [&] { runUpdate(updater); }},
        {&verified, [&] { runUpdate(verifying); }},
        {&theirs, [&] { runCurl(curl, server, curlTarget); }},
        {&theirsChecked, [&] { runCurlAndMinisign(curl, minisign, server, key, curlTarget); }},
    };
    constexpr int sideCount = static_cast<int>(std::size(sides));
    for (int i = 0; i < repetitions; ++i) {
        for (int side = 0; side < sideCount; ++side) {
            const auto& [measured, action] = sides[(i + side) % sideCount];
            measured->samples.push_back(measure(measured->cpuOf, action));
        }
    }
    if (QFileInfo(curlTarget).size() != 256 * mebibyte)
        fail(QStringLiteral("curl fetched a different size"));

    std::printf("256 MiB over local HTTPS, %d rounds; CPU is user + system time\n", repetitions);
    for (const Side* side : {&ours, &verified, &theirs, &theirsChecked}) {
        std::printf("  %-32s %7.3f s  %7.1f MiB/s  %5.2f CPU s/GiB  (%.3f to %.3f s)\n", side->name,
                    side->medianSeconds(), side->mibPerSecond(), side->cpuPerGiB(), side->fastest(),
                    side->slowest());
    }
    const double unsignedRatio = pairedMedian(theirs, ours, &Sample::seconds);
    const double unsignedCpuRatio = pairedMedian(ours, theirs, &Sample::cpu);
    const double signedRatio = pairedMedian(theirsChecked, verified, &Sample::seconds);
    const double signedCpuRatio = pairedMedian(verified, theirsChecked, &Sample::cpu);
    std::printf("per round, median of the %d paired ratios\n", repetitions);
    std::printf("  throughput, unsigned vs. curl:            %5.2f  (goal >= 0.75)\n",
                unsignedRatio);
    std::printf("  CPU per GiB, unsigned vs. curl:           %5.2f  (goal <= 1.6)\n",
                unsignedCpuRatio);
    std::printf("  throughput, signed vs. curl + minisign:   %5.2f  (goal >= 0.9)\n", signedRatio);
    std::printf("  CPU per GiB, signed vs. curl + minisign:  %5.2f\n", signedCpuRatio);
    std::printf("  throughput, signed vs. curl alone:        %5.2f\n",
                pairedMedian(theirs, verified, &Sample::seconds));
    std::printf("peak resident memory of this process\n");
    std::printf("  after 32 MiB:  %4ld MiB\n", peakAfterSmall);
    std::printf("  after 256 MiB: %4ld MiB  (goal <= 32)\n", peakAfterLarge);
    std::printf("  growth:        %4ld MiB\n", peakAfterLarge - peakAfterSmall);
    std::printf(
        "summary\tdownload 256 MiB, local HTTPS (update run)\t%.1f MiB/s\t%.1f MiB/s\t%.2f\t"
        "vs. curl; throughput, higher is better; peak RSS %ld MiB (+%ld over a 32 MiB run); "
        "%d paired rounds\n",
        ours.mibPerSecond(), theirs.mibPerSecond(), unsignedRatio, peakAfterLarge,
        peakAfterLarge - peakAfterSmall, repetitions);
    std::printf(
        "summary\tdownload 256 MiB, CPU per GiB (user + system)\t%.2f s\t%.2f s\t%.2f\t"
        "vs. curl; lower is better; the update run's whole process, Qt's network thread "
        "included; %d paired rounds\n",
        ours.cpuPerGiB(), theirs.cpuPerGiB(), unsignedCpuRatio, repetitions);
    std::printf(
        "summary\tdownload 256 MiB, signatures checked\t%.1f MiB/s\t%.1f MiB/s\t%.2f\t"
        "vs. curl followed by minisign -V on the fetched file; BLAKE2b while streaming; "
        "same peak RSS; %d paired rounds\n",
        verified.mibPerSecond(), theirsChecked.mibPerSecond(), signedRatio, repetitions);
    std::printf(
        "summary\tdownload 256 MiB, signatures checked, CPU per GiB\t%.2f s\t%.2f s\t"
        "%.2f\tvs. curl followed by minisign -V; lower is better; %d paired rounds\n",
        verified.cpuPerGiB(), theirsChecked.cpuPerGiB(), signedCpuRatio, repetitions);
    return 0;
}
