// Fewer bytes over a school's line: an update run fetching the executable as a patch from the
// installed one, as the compressed file and as the plain file, over a local HTTPS release
// server throttled to 10 Mbit/s, in one run with the sides alternating; and applying a patch
// alone, its time and the peak resident memory it adds, for the real pair and for the pair
// widened to executables of 8 and 32 MiB. The executables are a real pair, the widget
// gallery built at two nearby commits (bench/data/gallery-pair); the release's forms are made
// by tools/make-patches.sh and every file is signed, as a maintainer publishes them. Usage:
// updater_patch_bench [repetitions=5]; the last lines are tab-separated summaries for
// bench/run-bench.sh.

#include "bench_platform.h"
#include "bench_support.h"

#include <minisign_tool.h>
#include <release_server.h>
#include <resident_memory.h>
#include <scratch_directory.h>

#include <QuendixUpdater/install/staged_file_sink.h>
#include <QuendixUpdater/install/zstd_form_decoder.h>
#include <QuendixUpdater/run/updater.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <thread>

using namespace quendix;
using namespace quendix::bench;
using quendix::testing::fileContent;
using quendix::testing::MinisignTool;
using quendix::testing::ReleaseServer;
using quendix::testing::ScratchWorkingDirectory;
using quendix::testing::writeFile;

namespace {

constexpr double lineMegabits = 10;
const QString oldName = QStringLiteral("QuendixGallery-d2d75f1");
const QString newName = QStringLiteral("QuendixGallery-4895aec");
const QString releaseFolder = QStringLiteral("releases/1.5/");
const QString patchPath = releaseFolder + QStringLiteral("patches/Quendix.exe.from-1.4.zst");
const QString compressedPath = releaseFolder + QStringLiteral("Quendix.exe.zst");
const QString plainPath = releaseFolder + QStringLiteral("Quendix.exe");
const QString descriptionPath = releaseFolder + QStringLiteral("Quendix.exe.forms");

QByteArray readData(const QString& name)
{
    const QByteArray content = fileContent(QStringLiteral(GALLERY_PAIR_DIR "/") + name);
    if (content.isEmpty() || content == "<missing>")
        fail(QStringLiteral("no bench data ") + name);
    return content;
}

// tools/make-patches.sh on a release tree: the cheaper forms of 1.5's executable, a patch
// from 1.4's among them. Level 19 takes a while for the widened executables.
void makePatches(const QString& tree)
{
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    make.start(QStringLiteral(MAKE_PATCHES_SCRIPT),
               {tree, QStringLiteral("--from"), QStringLiteral("1")});
    if (!make.waitForFinished(900'000) || make.exitCode() != 0)
        fail(QStringLiteral("make-patches.sh failed"));
    std::printf("%s", make.readAllStandardOutput().constData());
}

// tools/make-patches.sh on the server's tree, then every file signed as sign-release.sh does.
void publishRelease(const ReleaseServer& server, const MinisignTool& key, const QByteArray& old,
                    const QByteArray& fresh)
{
    server.publishVersion("version=1.5\n");
    server.publish(releaseFolder + QStringLiteral("update_commands"), "# executable only\n");
    server.publish(QStringLiteral("releases/1.4/Quendix.exe"), old);
    server.publish(plainPath, fresh);
    makePatches(server.filePath(QString()));
    QDirIterator files(server.filePath(QString()), QDir::Files, QDirIterator::Subdirectories);
    const QDir root(server.filePath(QString()));
    while (files.hasNext()) {
        const QString path = root.relativeFilePath(files.next());
        if (path.endsWith(QStringLiteral(".minisig")))
            continue;
        const QByteArray signature =
            key.signature(server.filePath(path), key.trustedCommentFor(path));
        if (signature.isEmpty())
            fail(QStringLiteral("cannot sign ") + path + QStringLiteral(": ") + key.error());
        server.publish(path + QStringLiteral(".minisig"), signature);
    }
}

qint64 sizeOf(const ReleaseServer& server, const QString& path)
{
    return QFileInfo(server.filePath(path)).size();
}

struct Side {
    const char* name;
    QString expectedForm;
    std::function<void()> before;  // makes the installation or the release fit this form
    std::function<void()> after;
    std::vector<double> seconds;
    std::vector<double> executableSeconds;  // from the executable step to the staged release
};

// One whole update run from 1.4; returns its time and that of its executable step.
std::pair<double, double> timedRun(Updater& updater, const QByteArray& installed,
                                   const QByteArray& fresh, const QString& expectedForm)
{
    writeFile(QStringLiteral("Quendix.exe"), installed);
    writeFile(QStringLiteral("version"), "version=1.4");
    Clock::time_point executableStart{};
    Clock::time_point staged{};
    const QMetaObject::Connection connection =
        QObject::connect(&updater, &Updater::update_progress, [&](int, int, const QString& status) {
            if (status == QStringLiteral("Download der neuen Version..."))
                executableStart = Clock::now();
        });
    updater.setCommitObserver([&](const QString& step) {
        if (step == QStringLiteral("staged"))
            staged = Clock::now();
    });
    const double seconds = secondsFor([&] { updater.update(); });
    QObject::disconnect(connection);
    if (updater.error_count() != 0)
        fail(QStringLiteral("update run ended with %1").arg(updater.error_count()));
    if (!updater.executable_transfer() ||
        updater.executable_transfer()->repositoryPath != expectedForm)
        fail(QStringLiteral("the run did not take ") + expectedForm);
    if (fileContent(QStringLiteral("Quendix.exe")) != fresh)
        fail(QStringLiteral("the installed executable differs from the release's"));
    return {seconds, std::chrono::duration<double>(staged - executableStart).count()};
}

// The largest anonymous resident memory while it lives, sampled every millisecond on a thread
// of its own: the process's own memory, which the pages of a mapped file are not (the peak
// resident size counts both). A buffer that lives as long as the decoding is never missed.
class AnonymousPeak {
public:
    AnonymousPeak() : base(sample()), sampler([this] { run(); }) {}
    ~AnonymousPeak() { stopSampling(); }
    AnonymousPeak(const AnonymousPeak&) = delete;
    AnonymousPeak& operator=(const AnonymousPeak&) = delete;

    // Over the memory when it began.
    std::uint64_t added()
    {
        stopSampling();
        return std::max(peak.load(), sample()) - base;
    }

private:
    static std::uint64_t sample() { return quendix::testing::residentAnonymousBytes().value_or(0); }
    void run()
    {
        while (!stop) {
            peak = std::max(peak.load(), sample());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void stopSampling()
    {
        stop = true;
        if (sampler.joinable())
            sampler.join();
    }

    const std::uint64_t base;
    std::atomic<std::uint64_t> peak{base};
    std::atomic<bool> stop{false};
    std::thread sampler;  // last: it starts once everything it uses exists
};

struct Applying {
    double seconds = 0;
    std::uint64_t addedBytes = 0;
    std::uint64_t addedAnonymousBytes = 0;
};

// The patch alone: decoded with the installed executable as prefix into a staged file, synced.
Applying applyPatch(const QString& patchFile, const QString& installed, std::uint64_t size,
                    const QString& output)
{
    flushFileSystems();  // the write-back of the last run's file is not this one's
    quendix::testing::resetPeakResidentBytes();
    const std::uint64_t before = quendix::testing::peakResidentBytes().value_or(0);
    Applying applying;
    AnonymousPeak anonymous;
    applying.seconds = secondsFor([&] {
        QFile base(installed);
        const uchar* mapped = base.open(QIODevice::ReadOnly) ? base.map(0, base.size()) : nullptr;
        if (!mapped)
            fail(QStringLiteral("cannot map ") + installed);
        StagedFileSink sink(output, [] {});
        const std::optional<QString> failure = decodeZstdForm(
            patchFile, QByteArrayView(reinterpret_cast<const char*>(mapped), base.size()), size,
            sink);
        if (failure)
            fail(QStringLiteral("the patch did not apply: ") + *failure);
        if (!sink.finish())
            fail(QStringLiteral("cannot write ") + output);
    });
    applying.addedAnonymousBytes = anonymous.added();
    applying.addedBytes = quendix::testing::peakResidentBytes().value_or(0) - before;
    return applying;
}

// An executable of `size` bytes made of copies of `executable`, every copy after the first
// with its bytes flipped by a key of its own: a pair widened alike differs only where the real
// pair does, and no copy repeats another, so neither a patch nor the compressed file gains
// from the copies.
QByteArray widened(const QByteArray& executable, qsizetype size)
{
    QByteArray result;
    result.reserve(size);
    for (int copy = 0; result.size() < size; ++copy) {
        QByteArray flipped = executable;
        const auto key = static_cast<char>(copy * 0x9d);  // odd: 256 different keys
        for (char& byte : flipped)
            byte = static_cast<char>(byte ^ key);
        result += flipped;
    }
    result.truncate(size);
    return result;
}

struct PatchCase {
    QString name;
    QByteArray old;
    QByteArray fresh;
    qint64 patchBytes = 0;
    double seconds = 0;
    std::uint64_t addedBytes = 0;
    std::uint64_t addedAnonymousBytes = 0;
    [[nodiscard]] double goalBytes() const { return fresh.size() + 16 * 1048576.0; }
};

// Makes the case's patch with tools/make-patches.sh in a tree of its own below `folder`, then
// applies it `repetitions` times; the time is the median, the memory the largest.
void measure(PatchCase& patchCase, const QString& folder, int repetitions)
{
    const QDir tree(QDir(folder).filePath(patchCase.name));
    for (const char* made : {"config", "releases/1.4", "releases/1.5"})
        if (!tree.mkpath(QString::fromLatin1(made)))
            fail(QStringLiteral("cannot make ") + tree.filePath(QString::fromLatin1(made)));
    writeFile(tree.filePath(QStringLiteral("config/version")), "version=1.5\n");
    writeFile(tree.filePath(QStringLiteral("releases/1.4/Quendix.exe")), patchCase.old);
    writeFile(tree.filePath(plainPath), patchCase.fresh);
    makePatches(tree.path());
    const QString patch = tree.filePath(patchPath);
    patchCase.patchBytes = QFileInfo(patch).size();
    if (patchCase.patchBytes == 0)
        fail(QStringLiteral("make-patches.sh made no patch for ") + patchCase.name);
    const QString installed = tree.filePath(QStringLiteral("old"));
    const QString output = tree.filePath(QStringLiteral("new"));
    writeFile(installed, patchCase.old);
    std::vector<double> seconds;
    for (int i = 0; i < repetitions; ++i) {
        const Applying applying = applyPatch(
            patch, installed, static_cast<std::uint64_t>(patchCase.fresh.size()), output);
        seconds.push_back(applying.seconds);
        patchCase.addedBytes = std::max(patchCase.addedBytes, applying.addedBytes);
        patchCase.addedAnonymousBytes =
            std::max(patchCase.addedAnonymousBytes, applying.addedAnonymousBytes);
    }
    if (fileContent(output) != patchCase.fresh)
        fail(QStringLiteral("the applied patch differs from the new executable: ") +
             patchCase.name);
    patchCase.seconds = median(seconds);
    QFile::remove(output);
}

double mebibytes(double bytes)
{
    return bytes / 1048576.0;
}

}  // namespace

int main(int argc, char** argv)
{
    const int repetitions = repetitionsArgument(argc, argv, 5);
    QCoreApplication application(argc, argv);  // requests wait in a local event loop
    const QByteArray old = readData(oldName);
    const QByteArray fresh = readData(newName);
    ReleaseServer server;
    server.limitRate(lineMegabits);
    if (server.baseUrl().isEmpty())
        fail(server.startError());
    const MinisignTool key;
    if (key.publicKeyLine().isEmpty())
        fail(QStringLiteral("no minisign key: ") + key.error());
    publishRelease(server, key, old, fresh);
    if (!QFileInfo::exists(server.filePath(patchPath)))
        fail(QStringLiteral("make-patches.sh made no patch"));

    ScratchWorkingDirectory directory;
    if (!directory.isValid() || !QDir().mkdir(QStringLiteral("dbs")))
        fail(QStringLiteral("no working directory"));
    Updater updater(server.baseUrl(), server.settings(), key.trust());

    // The plain side is a release without cheaper forms: its description is out of reach.
    const QString description = server.filePath(descriptionPath);
    const auto hideDescription = [&] {
        QFile::rename(description, description + QStringLiteral(".off"));
        QFile::rename(description + QStringLiteral(".minisig"),
                      description + QStringLiteral(".minisig.off"));
    };
    const auto showDescription = [&] {
        QFile::rename(description + QStringLiteral(".off"), description);
        QFile::rename(description + QStringLiteral(".minisig.off"),
                      description + QStringLiteral(".minisig"));
    };
    const QByteArray changedLocally = old + "changed locally";
    Side sides[] = {
        {"patch", patchPath, [] {}, [] {}, {}, {}},
        {"compressed file", compressedPath, [] {}, [] {}, {}, {}},
        {"plain file", plainPath, hideDescription, showDescription, {}, {}},
    };
    const QByteArray installedFor[] = {old, changedLocally, old};
    constexpr int sideCount = static_cast<int>(std::size(sides));
    for (int i = 0; i < repetitions; ++i) {
        for (int turn = 0; turn < sideCount; ++turn) {
            const int s = (i + turn) % sideCount;
            sides[s].before();
            const auto [seconds, executableSeconds] =
                timedRun(updater, installedFor[s], fresh, sides[s].expectedForm);
            sides[s].after();
            sides[s].seconds.push_back(seconds);
            sides[s].executableSeconds.push_back(executableSeconds);
        }
    }

    PatchCase patchCases[] = {
        {QStringLiteral("gallery-pair"), old, fresh},
        {QStringLiteral("widened-8MiB"), widened(old, 8 << 20), widened(fresh, 8 << 20)},
        {QStringLiteral("widened-32MiB"), widened(old, 32 << 20), widened(fresh, 32 << 20)},
    };
    for (PatchCase& patchCase : patchCases)
        measure(patchCase, directory.outsidePath(), repetitions);

    const double executable = static_cast<double>(fresh.size());
    const qint64 descriptionBytes = sizeOf(server, descriptionPath);
    const qint64 patchBytes = sizeOf(server, patchPath);
    const qint64 compressedBytes = sizeOf(server, compressedPath);
    const double plainSeconds = median(sides[2].seconds);
    const double plainExecutableSeconds = median(sides[2].executableSeconds);
    std::printf("%s -> %s, %lld bytes; signed release; line %.0f Mbit/s; median of %d\n",
                qPrintable(oldName), qPrintable(newName), static_cast<long long>(fresh.size()),
                lineMegabits, repetitions);
    std::printf(
        "  form             bytes   of exe   update run   ratio   executable step   ratio\n");
    const qint64 bytes[] = {patchBytes + descriptionBytes, compressedBytes + descriptionBytes,
                            static_cast<qint64>(fresh.size())};
    for (int s = 0; s < sideCount; ++s)
        std::printf("  %-15s %7lld  %6.1f %%  %8.3f s  %6.3f  %12.3f s  %6.3f\n", sides[s].name,
                    static_cast<long long>(bytes[s]), 100 * bytes[s] / executable,
                    median(sides[s].seconds), median(sides[s].seconds) / plainSeconds,
                    median(sides[s].executableSeconds),
                    median(sides[s].executableSeconds) / plainExecutableSeconds);
    std::printf(
        "  (bytes: the form and the description; signatures of a few hundred bytes each"
        " left out)\n");
    std::printf(
        "applying a patch alone (peak resident memory counts the touched pages of the mapped"
        " installed and staged executables; anonymous: the process's own memory)\n");
    for (const PatchCase& patchCase : patchCases)
        std::printf(
            "  %-14s %9lld B, patch %7lld B: %.4f s, peak resident memory +%.1f MiB"
            " (goal <= executable + 16 MiB = %.1f MiB), anonymous +%.1f MiB\n",
            qPrintable(patchCase.name), static_cast<long long>(patchCase.fresh.size()),
            static_cast<long long>(patchCase.patchBytes), patchCase.seconds,
            mebibytes(patchCase.addedBytes), mebibytes(patchCase.goalBytes()),
            mebibytes(patchCase.addedAnonymousBytes));
    std::printf(
        "summary\tpatch of a typical release (gallery pair)\t%lld B\t%lld B\t%.3f\tvs. the "
        "plain executable; goal <= 0.07; compressed file %lld B, %.3f, goal <= 0.35\n",
        static_cast<long long>(patchBytes), static_cast<long long>(fresh.size()),
        patchBytes / executable, static_cast<long long>(compressedBytes),
        compressedBytes / executable);
    std::printf(
        "summary\tupdate run over 10 Mbit/s, patch\t%.3f s\t%.3f s\t%.2f\tvs. the plain "
        "file; goal <= 0.15; executable step alone %.3f s vs. %.3f s, %.2f; signed; "
        "median of %d\n",
        median(sides[0].seconds), plainSeconds, median(sides[0].seconds) / plainSeconds,
        median(sides[0].executableSeconds), plainExecutableSeconds,
        median(sides[0].executableSeconds) / plainExecutableSeconds, repetitions);
    std::printf(
        "summary\tupdate run over 10 Mbit/s, compressed file\t%.3f s\t%.3f s\t%.2f\tvs. "
        "the plain file; executable step alone %.3f s vs. %.3f s, %.2f; median of %d\n",
        median(sides[1].seconds), plainSeconds, median(sides[1].seconds) / plainSeconds,
        median(sides[1].executableSeconds), plainExecutableSeconds,
        median(sides[1].executableSeconds) / plainExecutableSeconds, repetitions);
    const PatchCase& gallery = patchCases[0];
    std::printf(
        "summary\tapplying the patch\t%.4f s\t\t\tgoal <= 0.5 s; peak resident memory "
        "+%.1f MiB, goal <= executable + 16 MiB; anonymous +%.1f MiB; median of %d\n",
        gallery.seconds, mebibytes(gallery.addedBytes), mebibytes(gallery.addedAnonymousBytes),
        repetitions);
    for (const PatchCase& patchCase : std::span(patchCases).subspan(1))
        std::printf(
            "summary\tapplying a patch, %.0f MiB executable, peak memory\t+%.1f MiB\t%.1f MiB"
            "\t%.2f\tvs. the goal <= executable + 16 MiB; peak resident memory added, the "
            "touched pages of the mapped installed and staged executables included; anonymous "
            "+%.1f MiB; applying %.3f s; median of %d\n",
            mebibytes(patchCase.fresh.size()), mebibytes(patchCase.addedBytes),
            mebibytes(patchCase.goalBytes()), patchCase.addedBytes / patchCase.goalBytes(),
            mebibytes(patchCase.addedAnonymousBytes), patchCase.seconds, repetitions);
    return 0;
}
