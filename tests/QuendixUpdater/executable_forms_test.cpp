// The executable from its cheaper forms: a patch from the installed executable, the
// compressed file, the plain file; every failure of a cheaper form is one log line and the
// next form follows in the same run, which succeeds as before.

#include "fault_platform.h"
#include "installation_and_server.h"
#include "minisign_tool.h"
#include "release_forms.h"
#include "standard_output_capture.h"
#include "update_run_capture.h"

#include <QuendixUpdater/install/staged_file_sink.h>
#include <QuendixUpdater/install/zstd_form_decoder.h>
#include <QuendixUpdater/release/executable_forms.h>
#include <QuendixUpdater/run/updater.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace quendix::testing {
namespace {

const QString plainPath = QStringLiteral("releases/1.5/Quendix.exe");
const QString descriptionPath = QStringLiteral("releases/1.5/Quendix.exe.forms");
const QString compressedPath = QStringLiteral("releases/1.5/Quendix.exe.zst");
const QString patchPath = QStringLiteral("releases/1.5/patches/Quendix.exe.from-1.0.zst");
const QByteArray oldExecutable = patternBytes(300'000, 'o');
const QByteArray newExecutable = nearbyExecutable(oldExecutable);

// A frame as no compressor makes one: the window descriptor `window`, a declared content
// size, and one last raw block holding `content`.
QByteArray handMadeFrame(char window, quint32 declared, const QByteArray& content)
{
    QByteArray frame = QByteArray::fromHex("28b52ffd80");  // a 4-byte content size follows
    frame.append(window);
    for (int shift = 0; shift < 32; shift += 8)
        frame.append(static_cast<char>((declared >> shift) & 0xff));
    const quint32 block = (static_cast<quint32>(content.size()) << 3) | 1;  // raw, last
    for (int shift = 0; shift < 24; shift += 8)
        frame.append(static_cast<char>((block >> shift) & 0xff));
    return frame + content;
}

// A frame whose header asks for a 256 MiB window (exponent 18), declaring the new
// executable's size.
QByteArray frameWithLargeWindow()
{
    return handMadeFrame('\x90', static_cast<quint32>(newExecutable.size()), {});
}

// The release as tools/make-patches.sh and sign-release.sh publish it; each case changes it.
struct Release {
    QByteArray patch = zstdFrame(newExecutable, oldExecutable);
    QByteArray compressed = zstdFrame(newExecutable);
    QByteArray decodesTo = newExecutable;  // what the description's target line lists
    bool withPatch = true;
    bool withCompressed = true;
    bool withDescription = true;
    qint64 patchListedSizeDelta = 0;  // the description lists this many bytes more
    QString patchSignedComment;       // another trusted comment for the patch's signature
};

struct FormCase {
    const char* name;
    std::function<void(Release&)> change;
    bool signedBuild;
    // After publishing: e.g. a fault or a locally changed installation.
    std::function<void(ReleaseServer&)> arrange;
    QString taken;  // the form the executable came from
    std::string log;
};

void PrintTo(const FormCase& formCase, std::ostream* out)
{
    *out << formCase.name;
}

void noChange(Release&)
{
}
void nothing(ReleaseServer&)
{
}

std::string notUsed(const QString& path, const char* reason)
{
    return "patch not used for " + path.toStdString() + ": " + reason + "\n";
}

// Puts `make`'s entry where the installed executable was.
std::function<void(ReleaseServer&)> installedExecutableAs(std::function<void()> make)
{
    return [make = std::move(make)](ReleaseServer&) {
        ASSERT_TRUE(QFile::remove(QStringLiteral("Quendix.exe")));
        make();
    };
}

const FormCase formCases[] = {
    {"PatchApplied", noChange, true, nothing, patchPath, ""},
    {"PatchAppliedUnsignedBuild", noChange, false, nothing, patchPath, ""},
    // The patch is never asked for: were it, its fault would be logged.
    {"InstalledExecutableChangedLocally", noChange, true,
     [](ReleaseServer& server) {
         writeFile(QStringLiteral("Quendix.exe"), oldExecutable + "local");
         server.setFault(patchPath, QJsonObject{{"status", 500}});
     },
     compressedPath, ""},
    // A patch starts only from a regular file, which is never waited on nor read without end;
    // the commit puts the release's executable in the place of what stood there.
    {"InstalledExecutableIsAFifo", noChange, true,
     installedExecutableAs([] { ASSERT_EQ(::mkfifo("Quendix.exe", 0755), 0); }), compressedPath,
     notUsed(descriptionPath, "Quendix.exe is no regular file")},
    {"InstalledExecutableLinkedToADevice", noChange, true,
     installedExecutableAs([] { std::filesystem::create_symlink("/dev/zero", "Quendix.exe"); }),
     compressedPath, notUsed(descriptionPath, "Quendix.exe is no regular file")},
    // The patch's very base, but outside the installation.
    {"InstalledExecutableLinkedOutOfTheInstallation", noChange, true, installedExecutableAs([] {
         writeFile(QStringLiteral("../Quendix-1.0.exe"), oldExecutable);
         std::filesystem::create_symlink("../Quendix-1.0.exe", "Quendix.exe");
     }),
     compressedPath, notUsed(descriptionPath, "Quendix.exe is no regular file")},
    {"InstalledExecutableOverTheFileCap", noChange, true,
     [](ReleaseServer& server) {
         QFile installed(QStringLiteral("Quendix.exe"));  // sparse: its length costs no disk
         ASSERT_TRUE(installed.open(QIODevice::ReadWrite));
         ASSERT_TRUE(installed.resize(static_cast<qint64>(server.settings().maxFileBytes) + 1));
     },
     compressedPath, notUsed(descriptionPath, "Quendix.exe is larger than the file cap")},
    {"PatchResumedAfterABrokenConnection", noChange, true,
     [](ReleaseServer& server) {
         server.setFault(patchPath, QJsonObject{{"drop_after", 2000}, {"once", true}});
     },
     patchPath, ""},
    {"PatchTruncated", [](Release& r) { r.patch.chop(20); }, true, nothing, compressedPath,
     notUsed(patchPath, "the frame is truncated")},
    {"PatchOverItsListedSize", [](Release& r) { r.patchListedSizeDelta = -10; }, true, nothing,
     compressedPath, notUsed(patchPath, "download failed: too large")},
    {"PatchWithTrailingBytes", [](Release& r) { r.patch += "trailing"; }, true, nothing,
     compressedPath, notUsed(patchPath, "bytes follow the frame")},
    {"PatchOfTwoFrames", [](Release& r) { r.patch += zstdFrame("more"); }, true, nothing,
     compressedPath, notUsed(patchPath, "bytes follow the frame")},
    {"PatchWithAWindowOverTheCap", [](Release& r) { r.patch = frameWithLargeWindow(); }, true,
     nothing, compressedPath,
     notUsed(patchPath, "zstd: Frame requires too much memory for decoding")},
    {"PatchSignedForAnotherRelease",
     [](Release& r) { r.patchSignedComment = "path:" + patchPath + " release:1.4"; }, true, nothing,
     compressedPath,
     notUsed(patchPath, "signature check failed: signed for another release than 1.5")},
    {"PatchSignedForAnotherPath",
     [](Release& r) { r.patchSignedComment = "path:" + compressedPath + " release:1.5"; }, true,
     nothing, compressedPath,
     notUsed(patchPath, "signature check failed: signed for another path")},
    {"PatchNotMatchingItsListedDigestUnsignedBuild", noChange, false,
     [](ReleaseServer& server) {
         QByteArray changed = fileContent(server.filePath(patchPath));
         changed[changed.size() / 2] = static_cast<char>(~changed[changed.size() / 2]);
         server.publish(patchPath, changed);
     },
     compressedPath, notUsed(patchPath, "content does not match its listed digest")},
    // Listed and signed as it stands, but decoding to another file than Quendix.exe's
    // signature vouches for: the staged result is checked as a download is.
    {"PatchDecodingToAnotherExecutable",
     [](Release& r) {
         r.decodesTo = newExecutable + "x";
         r.patch = zstdFrame(r.decodesTo, oldExecutable);
         r.compressed = zstdFrame(r.decodesTo);
     },
     true, nothing, plainPath,
     notUsed(patchPath, "signature check failed: content does not match") +
         notUsed(compressedPath, "signature check failed: content does not match")},
    {"OnlyTheCompressedFile", [](Release& r) { r.withPatch = false; }, true, nothing,
     compressedPath, ""},
    {"DescriptionMissing", [](Release& r) { r.withDescription = false; }, true, nothing, plainPath,
     ""},
    {"DescriptionMissingUnsignedBuild", [](Release& r) { r.withDescription = false; }, false,
     nothing, plainPath, ""},
    {"PatchAndCompressedFileMissing", noChange, true,
     [](ReleaseServer& server) {
         server.setFault(patchPath, QJsonObject{{"status", 404}});
         server.setFault(compressedPath, QJsonObject{{"status", 404}});
     },
     plainPath,
     notUsed(patchPath, "download failed: status 404") +
         notUsed(compressedPath, "download failed: status 404")},
};

class ExecutableFormsTest : public SignedInstallationAndServer,
                            public ::testing::WithParamInterface<FormCase> {
protected:
    ExecutableFormsTest() : SignedInstallationAndServer(oldExecutable) {}

    void publish(const QString& path, const QByteArray& content, const QString& comment = {})
    {
        server.publish(path, content);
        const QByteArray signature = key->signature(
            server.filePath(path), comment.isEmpty() ? key->trustedCommentFor(path) : comment);
        ASSERT_FALSE(signature.isEmpty()) << key->error().toStdString();
        server.publish(path + QStringLiteral(".minisig"), signature);
    }

    void publishRelease(const Release& release)
    {
        publish(QStringLiteral("config/version"), "version=1.5\n");
        publish(QStringLiteral("releases/1.5/update_commands"), "# nothing else\n");
        publish(plainPath, newExecutable);
        QByteArray description = "# Quendix.exe 1.5\n" + targetLine(release.decodesTo);
        if (release.withPatch) {
            publish(patchPath, release.patch, release.patchSignedComment);
            QByteArray line = patchLine(QStringLiteral("patches/Quendix.exe.from-1.0.zst"),
                                        release.patch, oldExecutable);
            const QByteArray size = QByteArray::number(release.patch.size());
            line.replace(
                " " + size + " ",
                " " + QByteArray::number(release.patch.size() + release.patchListedSizeDelta) +
                    " ");
            description += line;
        }
        if (release.withCompressed) {
            publish(compressedPath, release.compressed);
            description += compressedLine(QStringLiteral("Quendix.exe.zst"), release.compressed);
        }
        if (release.withDescription)
            publish(descriptionPath, description);
    }
};

TEST_P(ExecutableFormsTest, TheCheapestFormThatHoldsInstallsTheRelease)
{
    const FormCase& formCase = GetParam();
    Release release;
    formCase.change(release);
    ASSERT_FALSE(release.patch.isEmpty());
    publishRelease(release);
    formCase.arrange(server);
    Updater updater(server.baseUrl(), server.settings(),
                    formCase.signedBuild ? key->trust() : ReleaseTrust{});

    const CapturedRun result = runUpdate(updater);

    EXPECT_EQ(result.finished, std::vector<int>{0});
    EXPECT_EQ(result.log, formCase.log);
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), newExecutable);
    EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.5");
    ASSERT_TRUE(updater.executable_transfer().has_value());
    EXPECT_EQ(updater.executable_transfer()->repositoryPath, formCase.taken);
    // Every form tried, the run's steps and texts stay those of a plain download.
    const auto installing = std::count_if(
        result.reports.begin(), result.reports.end(),
        [](const Report& report) { return report.status == "Installieren der neuen Version..."; });
    EXPECT_EQ(installing, 1);
    EXPECT_EQ(result.reports.size(), 7u);
    EXPECT_FALSE(
        ScratchWorkingDirectory::entries().join(u' ').contains(QStringLiteral(".quendix-update")));
}

INSTANTIATE_TEST_SUITE_P(Forms, ExecutableFormsTest, ::testing::ValuesIn(formCases),
                         [](const ::testing::TestParamInfo<FormCase>& info) {
                             return std::string(info.param.name);
                         });

// A description that is not wholly readable offers nothing: the plain file is fetched.
TEST(ExecutableFormsReading, OnlyAWellFormedDescriptionIsRead)
{
    const QString digest(64, u'a');
    const QString target = QStringLiteral("target 100 ") + digest + u'\n';
    const QString patch = QStringLiteral("patch patches/p.zst 10 %1 %1\n").arg(digest);
    const std::optional<ExecutableForms> read = readExecutableForms(
        QStringLiteral("# c\n\n") + target + patch + QStringLiteral("future x\n"), u"1.5");
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->forms.size(), 1u);
    EXPECT_EQ(read->forms[0].repositoryPath, QStringLiteral("releases/1.5/patches/p.zst"));
    EXPECT_EQ(read->targetSize, 100u);

    for (const QString& broken :
         {patch, target + target, target + QStringLiteral("patch ../x.zst 10 %1 %1\n").arg(digest),
          target + QStringLiteral("patch /x.zst 10 %1 %1\n").arg(digest),
          target + QStringLiteral("compressed x.zst 010 %1\n").arg(digest),
          target + QStringLiteral("compressed x.zst 10 %1\n").arg(digest.toUpper()),
          target + QStringLiteral("compressed x.zst 10 %1 extra\n").arg(digest),
          QStringLiteral("target 99999999999999999999 ") + digest})
        EXPECT_FALSE(readExecutableForms(broken, u"1.5").has_value()) << broken.toStdString();
}

// The decoder alone, into a staged file: only a frame that decodes to exactly the listed size
// with its own base leaves a file to keep, whatever it declares, holds or refers to.
TEST(ZstdFormDecoding, OnlyTheExactContentIsStaged)
{
    const ScratchWorkingDirectory directory;
    ASSERT_TRUE(directory.isValid());
    const QByteArray small = patternBytes(1000, 's');
    const auto smallSize = static_cast<quint32>(small.size());
    const QByteArray patch = zstdFrame(newExecutable, oldExecutable);
    const qsizetype size = newExecutable.size();
    const QString declares = QStringLiteral("the frame declares %1 bytes, not %2");
    const QString corrupt = QStringLiteral("zstd: Data corruption detected");
    struct {
        const char* name;
        QByteArray frame;
        QByteArray prefix;
        qsizetype listedSize;
        QString failure;  // empty: decodes
    } const cases[] = {
        {"PatchOnItsBase", patch, oldExecutable, size, {}},
        {"CompressedFile", zstdFrame(newExecutable), QByteArray(), size, {}},
        {"EmptyContent", zstdFrame({}), QByteArray(), 0, {}},
        {"DeclaresMore", zstdFrame(newExecutable + "x", oldExecutable), oldExecutable, size,
         declares.arg(size + 1).arg(size)},
        {"DeclaresLess", zstdFrame(newExecutable.chopped(1), oldExecutable), oldExecutable, size,
         declares.arg(size - 1).arg(size)},
        // The room is exactly the listed size: a block beyond it is never written.
        {"HoldsMoreThanItDeclares", handMadeFrame(0, smallSize - 1, small), QByteArray(),
         smallSize - 1, QStringLiteral("zstd: Destination buffer is too small")},
        {"HoldsLessThanItDeclares", handMadeFrame(0, smallSize + 1, small), QByteArray(),
         smallSize + 1, corrupt},
        {"PatchOnAnotherBase", patch, patternBytes(oldExecutable.size(), 'x'), size,
         QStringLiteral("zstd: Restored data doesn't match checksum")},
        // Its matches reach beyond the base it is given.
        {"PatchOnHalfItsBase", patch, oldExecutable.first(oldExecutable.size() / 2), size, corrupt},
        {"PatchWithoutItsBase", patch, QByteArray(), size, corrupt},
        {"TrailingBytes", patch + "x", oldExecutable, size,
         QStringLiteral("bytes follow the frame")},
    };
    const QString framePath = QStringLiteral("form.zst");
    const QString stagedPath = QStringLiteral("Quendix.exe.quendix-update");
    for (const auto& decoding : cases) {
        SCOPED_TRACE(decoding.name);
        writeFile(framePath, decoding.frame);
        {
            StagedFileSink sink(stagedPath, [] {});
            const std::optional<QString> failure = decodeZstdForm(
                framePath, decoding.prefix, static_cast<std::uint64_t>(decoding.listedSize), sink);
            if (decoding.failure.isEmpty()) {
                EXPECT_EQ(failure, std::nullopt);
                ASSERT_TRUE(sink.finish());
                EXPECT_EQ(fileContent(stagedPath),
                          decoding.listedSize == 0 ? QByteArray() : newExecutable);
                QFile::remove(stagedPath);
                continue;
            }
            EXPECT_EQ(failure, decoding.failure);
        }
        EXPECT_FALSE(QFileInfo::exists(stagedPath));
    }
}

// A producer writing in place: the file is kept only when every byte of its room was handed
// on, in order, from the room itself.
TEST(StagedFileSinkRoom, IsKeptOnlyWhenWhollyWrittenInPlace)
{
    const ScratchWorkingDirectory directory;
    ASSERT_TRUE(directory.isValid());
    const QString stagedPath = QStringLiteral("staged");
    const QByteArray content = patternBytes(300'000, 'r');
    {
        StagedFileSink sink(stagedPath, [] {});
        ASSERT_TRUE(sink.begin());
        const std::optional<std::span<char>> room = sink.roomFor(content.size());
        ASSERT_TRUE(room.has_value());
        ASSERT_EQ(room->size(), static_cast<std::size_t>(content.size()));
        std::copy(content.begin(), content.end(), room->begin());
        EXPECT_FALSE(sink.write(QByteArrayView(room->data() + 1, 10))) << "not the next bytes";
        EXPECT_FALSE(sink.write(content.first(10))) << "not in the room";
        ASSERT_TRUE(sink.write(QByteArrayView(room->data(), 100'000)));
        EXPECT_FALSE(sink.stagedContent().has_value()) << "not all handed on yet";
        EXPECT_FALSE(sink.finish());
    }
    EXPECT_FALSE(QFileInfo::exists(stagedPath));

    StagedFileSink sink(stagedPath, [] {});
    ASSERT_TRUE(sink.begin());
    const std::optional<std::span<char>> room = sink.roomFor(content.size());
    ASSERT_TRUE(room.has_value());
    std::copy(content.begin(), content.end(), room->begin());
    ASSERT_TRUE(sink.write(QByteArrayView(room->data(), 100'000)));
    ASSERT_TRUE(sink.write(QByteArrayView(room->data() + 100'000, content.size() - 100'000)));
    EXPECT_FALSE(sink.write(QByteArrayView(room->data() + content.size(), 1))) << "beyond the room";
    EXPECT_EQ(sink.stagedContent(), std::optional<QByteArrayView>(content));
    ASSERT_TRUE(sink.finish());
    EXPECT_EQ(fileContent(stagedPath), content);
}

// A staged file the system cannot map (here: no address space left) cannot be checked: the
// sink names it and why, so a run ends with that line as its cause, not with none.
TEST(StagedFileSinkContent, AFileTheSystemCannotMapIsAFailureWithItsLine)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own reservations leave no address space limit to set";
#endif
    const ScratchWorkingDirectory directory;
    ASSERT_TRUE(directory.isValid());
    const QString stagedPath = QStringLiteral("Quendix.exe.quendix-update");
    constexpr qsizetype fileBytes = 64 * 1024 * 1024;
    StagedFileSink sink(stagedPath, [] {});
    ASSERT_TRUE(sink.begin());
    const QByteArray piece(static_cast<qsizetype>(maxBodyPieceBytes), 'x');
    for (qsizetype written = 0; written < fileBytes; written += piece.size())
        ASSERT_TRUE(sink.write(piece));

    std::optional<QByteArrayView> content;
    PlatformResult limited;
    const std::string log = standardOutputOf([&] {
        const AddressSpaceLimit limit(16 * 1024 * 1024);
        limited = limit.result();
        if (limited.done())
            content = sink.stagedContent();
    });
    if (!limited.done())
        GTEST_SKIP() << limited.failure;

    EXPECT_FALSE(content.has_value());
    const std::string line =
        "update error: cannot map Quendix.exe.quendix-update: Cannot allocate memory";
    EXPECT_EQ(sink.failure(), std::optional<QString>(QString::fromStdString(line)));
    EXPECT_EQ(log, line + "\n");
}

}  // namespace
}  // namespace quendix::testing
