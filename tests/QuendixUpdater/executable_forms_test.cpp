// The executable from its cheaper forms: a patch from the installed executable, the
// compressed file, the plain file; every failure of a cheaper form is one log line and the
// next form follows in the same run, which succeeds as before.

#include "installation_and_server.h"
#include "minisign_tool.h"
#include "release_forms.h"
#include "update_run_capture.h"

#include <QuendixUpdater/release/executable_forms.h>
#include <QuendixUpdater/run/updater.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace quendix::testing {
namespace {

const QString plainPath = QStringLiteral("releases/1.5/Quendix.exe");
const QString descriptionPath = QStringLiteral("releases/1.5/Quendix.exe.forms");
const QString compressedPath = QStringLiteral("releases/1.5/Quendix.exe.zst");
const QString patchPath = QStringLiteral("releases/1.5/patches/Quendix.exe.from-1.0.zst");
const QByteArray oldExecutable = patternBytes(300'000, 'o');
const QByteArray newExecutable = nearbyExecutable(oldExecutable);

// A frame whose header asks for a 256 MiB window (exponent 18), declaring the new
// executable's size: no compressor makes one for so small a content.
QByteArray frameWithLargeWindow()
{
    QByteArray frame = QByteArray::fromHex(
        "28b52ffd"
        "80"
        "90");
    const auto size = static_cast<quint32>(newExecutable.size());
    for (int shift = 0; shift < 32; shift += 8)
        frame.append(static_cast<char>((size >> shift) & 0xff));
    return frame + QByteArray::fromHex("010000");  // an empty raw last block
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

    const RunResult result = runUpdate(updater);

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

}  // namespace
}  // namespace quendix::testing
