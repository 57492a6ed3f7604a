// Fewer bytes over a school's line: an update run fetching the executable as a patch from the
// installed one, as the compressed file and as the plain file, over a local HTTPS release
// server throttled to 10 Mbit/s, in one run with the sides alternating; and applying the
// patch alone, its time and the peak resident memory it adds. The executables are a real
// pair, the widget gallery built at two nearby commits (bench/data/gallery-pair); the
// release's forms are made by tools/make-patches.sh and every file is signed, as a
// maintainer publishes them. Usage: updater_patch_bench [repetitions=5]; the last lines are
// tab-separated summaries for bench/run-bench.sh.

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

#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>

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

// tools/make-patches.sh on the server's tree, then every file signed as sign-release.sh does.
void publishRelease(const ReleaseServer& server, const MinisignTool& key, const QByteArray& old,
                    const QByteArray& fresh)
{
    server.publishVersion("version=1.5\n");
    server.publish(releaseFolder + QStringLiteral("update_commands"), "# executable only\n");
    server.publish(QStringLiteral("releases/1.4/Quendix.exe"), old);
    server.publish(plainPath, fresh);
    QProcess make;
    make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    make.start(QStringLiteral(MAKE_PATCHES_SCRIPT),
               {server.filePath(QString()), QStringLiteral("--from"), QStringLiteral("1")});
    if (!make.waitForFinished(120'000) || make.exitCode() != 0)
        fail(QStringLiteral("make-patches.sh failed"));
    std::printf("%s", make.readAllStandardOutput().constData());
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

struct Applying {
    double seconds = 0;
    std::uint64_t addedBytes = 0;
};

// The patch alone: decoded with the installed executable as prefix into a staged file, synced.
Applying applyPatch(const QString& patchFile, const QString& installed, std::uint64_t size,
                    const QString& output)
{
    quendix::testing::resetPeakResidentBytes();
    const std::uint64_t before = quendix::testing::peakResidentBytes().value_or(0);
    Applying applying;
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
    applying.addedBytes = quendix::testing::peakResidentBytes().value_or(0) - before;
    return applying;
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

    const QString installed = QDir(directory.outsidePath()).filePath(QStringLiteral("old"));
    writeFile(installed, old);
    std::vector<double> applySeconds;
    std::uint64_t addedPeak = 0;
    for (int i = 0; i < repetitions; ++i) {
        const Applying applying = applyPatch(
            server.filePath(patchPath), installed, static_cast<std::uint64_t>(fresh.size()),
            QDir(directory.outsidePath()).filePath(QStringLiteral("new")));
        applySeconds.push_back(applying.seconds);
        addedPeak = std::max(addedPeak, applying.addedBytes);
    }
    if (fileContent(QDir(directory.outsidePath()).filePath(QStringLiteral("new"))) != fresh)
        fail(QStringLiteral("the applied patch differs from the new executable"));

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
        "applying the patch alone: %.4f s, peak resident memory +%.1f MiB"
        " (goals: <= 0.5 s, <= executable + 16 MiB = %.1f MiB)\n",
        median(applySeconds), addedPeak / 1048576.0, (executable + 16 * 1048576.0) / 1048576.0);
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
    std::printf(
        "summary\tapplying the patch\t%.4f s\t\t\tgoal <= 0.5 s; peak resident memory "
        "+%.1f MiB, goal <= executable + 16 MiB; median of %d\n",
        median(applySeconds), addedPeak / 1048576.0, repetitions);
    return 0;
}
