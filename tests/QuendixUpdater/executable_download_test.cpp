// The executable staged from its cheapest form on a scratch installation root, against canned
// answers: each cheaper form that fails leaves one "patch not used" line and the next follows;
// those lines are fallbacks, never the step's failure, which only a plain file not staged is.

#include "fake_transport.h"
#include "minisign_tool.h"
#include "release_forms.h"
#include "scratch_directory.h"
#include "standard_output_capture.h"
#include "step_failure_printer.h"

#include <QuendixUpdater/release/release_fetcher.h>
#include <QuendixUpdater/run/executable_download.h>
#include <QuendixUpdater/run/update_staging.h>

#include <quendix/update/staged_paths.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quendix::testing {
namespace {

namespace fs = std::filesystem;

// Runs one staging of an executable per table row and compares the returned failure, the printed
// lines, the form taken and the file left on disk. A case acts at two moments: `change` edits the
// release before it is signed and served, and `arrange` then alters the transport, the
// installation root or the stop flag, so nothing it does is signed again. The fixture signs and
// serves the release through a fake transport, and the test body builds the fetcher, the staging
// and the download on top of it. The constants, the expected failures and the table depend on each
// other in order of declaration.
const QString plainPath = QStringLiteral("releases/1.5/Quendix.exe");
const QString descriptionPath = QStringLiteral("releases/1.5/Quendix.exe.forms");
const QString compressedPath = QStringLiteral("releases/1.5/Quendix.exe.zst");
const QString patchPath = QStringLiteral("releases/1.5/patches/Quendix.exe.from-1.0.zst");
// Both the installed file and the base the patch is made against, so the patch fits until a case
// touches the installation. It has to be initialised before the new executable, which is derived
// from it.
const QByteArray oldExecutable = patternBytes(200'000, 'o');
const QByteArray newExecutable = nearbyExecutable(oldExecutable);
const std::uint64_t fileCap = 1'000'000;

// The release as tools/make-patches.sh and sign-release.sh publish it; each case changes it.
struct Release {
    // The second argument is the base: this frame needs the old executable to decode, while the
    // compressed one below stands alone.
    QByteArray patch = zstdFrame(newExecutable, oldExecutable);
    QByteArray compressed = zstdFrame(newExecutable);
    // Changing this alone leaves both frames decoding to the new executable, so a case that
    // changes it must rebuild `patch` and `compressed` too.
    QByteArray decodesTo = newExecutable;   // what the description's target line lists
    // When set, this text is published word for word but still signed, so a case can test how its
    // content is read without a signature failure getting in first.
    std::optional<QByteArray> description;  // instead of the one made from the forms
    // False leaves the patch, the compressed file and the description all unpublished, with the
    // plain file alone on the server.
    bool withForms = true;
    QString plainSignedPath;  // the path the plain file's signature names, when not its own
};

struct DownloadCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // False hands the fetcher an empty ReleaseTrust; the digests listed in the description are
    // then what a changed patch is caught by.
    bool signedBuild;
    std::function<void(Release&)> change;
    // After publishing: a fault, a changed installation, a stop.
    std::function<void(FakeTransport&, const QString& root, std::atomic<bool>& stop)> arrange;
    QString taken;          // the form the executable came from; empty when none was staged
    // Compared exactly and in the order the forms are tried. The step's own failure line is left
    // out, as the test appends it from `failure`.
    std::string fallbacks;  // the "patch not used" lines
    StepResult failure = std::nullopt;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DownloadCase; without it a failing case is printed as raw bytes.
void PrintTo(const DownloadCase& downloadCase, std::ostream* out)
{
    *out << downloadCase.name;
}

// A named no-op rather than an empty std::function, which would throw when the test calls it.
void asMade(Release&)
{
}
void nothing(FakeTransport&, const QString&, std::atomic<bool>&)
{
}

// The line break at the end lets the lines of several failed forms be joined with a plus and
// compared with the log as a whole.
std::string notUsed(const QString& path, const char* reason)
{
    return "patch not used for " + path.toStdString() + ": " + reason + "\n";
}

// Puts `make`'s entry where the installed executable was.
std::function<void(FakeTransport&, const QString&, std::atomic<bool>&)> installedExecutableAs(
    std::function<void(const QString& executable)> make)
{
    return [make = std::move(make)](FakeTransport&, const QString& root, std::atomic<bool>&) {
        const QString executable = root + QStringLiteral("/Quendix.exe");
        // The old file has to go first, since mkfifo fails on an existing path. A failed assertion
        // leaves just this lambda; the test body stops because it wraps the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QFile::remove(executable));
        make(executable);
    };
}

const StepFailure plainMissing{
    RunFailure::DownloadFailed,
    QStringLiteral("download failed for releases/1.5/Quendix.exe: status 404")};

// A row that leaves out the last field expects success. PatchTruncated, for example, cuts 20 bytes
// off the patch, expects one line naming the patch, and expects the executable to come from the
// compressed file.
const DownloadCase downloadCases[] = {
    {"PatchApplied", true, asMade, nothing, patchPath, ""},
    {"PatchAppliedUnsignedBuild", false, asMade, nothing, patchPath, ""},
    // The patch is never asked for: were it, its failure would be logged.
    {"InstalledExecutableChangedLocally", true, asMade,
     [](FakeTransport& transport, const QString& root, std::atomic<bool>&) {
         // The file grows from 200,000 to 200,005 bytes, still far below the cap, so it is the
         // changed content and not the size that rules the patch out.
         writeFile(root + QStringLiteral("/Quendix.exe"), oldExecutable + "local");
         transport.fail(patchPath, {RequestFailure::Kind::Status, 500});
     },
     compressedPath, ""},
    {"InstalledExecutableIsAFifo", true, asMade, installedExecutableAs([](const QString& path) {
         // Opening a FIFO for reading normally blocks until a writer appears, so this case also
         // shows that staging does not hang on one.
         ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0755), 0);
     }),
     compressedPath, notUsed(descriptionPath, "Quendix.exe is no regular file")},
    {"InstalledExecutableMissing", true, asMade, installedExecutableAs([](const QString&) {}),
     compressedPath, ""},
    {"PatchNotMatchingItsListedDigestUnsignedBuild", false, asMade,
     [](FakeTransport& transport, const QString&, std::atomic<bool>&) {
         QByteArray changed = zstdFrame(newExecutable, oldExecutable);
         // Inverting one byte in the middle keeps the length, so the patch still has its listed
         // size and just its digest differs.
         changed[changed.size() / 2] = static_cast<char>(~changed[changed.size() / 2]);
         transport.serve(patchPath, changed);
     },
     compressedPath, notUsed(patchPath, "content does not match its listed digest")},
    {"PatchTruncated", true, [](Release& r) { r.patch.chop(20); }, nothing, compressedPath,
     notUsed(patchPath, "the frame is truncated")},
    // Listed and signed as it stands, but decoding to another file than Quendix.exe's
    // signature vouches for: the staged result is checked as a download is.
    {"FormsDecodingToAnotherExecutable", true,
     [](Release& r) {
         // The target line and both frames change together, so the description agrees with what
         // the forms decode to. The plain file's signature, made over the unchanged new
         // executable, is the one thing that disagrees, and it does so once for each form.
         r.decodesTo = newExecutable + "x";
         r.patch = zstdFrame(r.decodesTo, oldExecutable);
         r.compressed = zstdFrame(r.decodesTo);
     },
     nothing, plainPath,
     notUsed(patchPath, "signature check failed: content does not match") +
         notUsed(compressedPath, "signature check failed: content does not match")},
    {"DescriptionUnreadable", true, [](Release& r) { r.description = "target x\n"; }, nothing,
     plainPath, notUsed(descriptionPath, "unreadable description")},
    {"DescriptionMissing", true, [](Release& r) { r.withForms = false; }, nothing, plainPath, ""},
    {"PatchAndCompressedFileMissing", true, asMade,
     [](FakeTransport& transport, const QString&, std::atomic<bool>&) {
         // The description stays served, so both forms are still listed and tried, and each leaves
         // a line. With the description itself missing there would be none.
         transport.fail(patchPath, {RequestFailure::Kind::Status, 404});
         transport.fail(compressedPath, {RequestFailure::Kind::Status, 404});
     },
     plainPath,
     notUsed(patchPath, "download failed: status 404") +
         notUsed(compressedPath, "download failed: status 404")},
    // Every form failed: the plain file's failure is the step's, not a fallback's line.
    {"NoFormAvailable",
     true,
     asMade,
     [](FakeTransport& transport, const QString&, std::atomic<bool>&) {
         for (const QString& path : {patchPath, compressedPath, plainPath})
             transport.fail(path, {RequestFailure::Kind::Status, 404});
     },
     {},
     notUsed(patchPath, "download failed: status 404") +
         notUsed(compressedPath, "download failed: status 404"),
     plainMissing},
    {"PlainFileMissingWithoutForms",
     false,
     [](Release& r) { r.withForms = false; },
     [](FakeTransport& transport, const QString&, std::atomic<bool>&) {
         transport.fail(plainPath, {RequestFailure::Kind::Status, 404});
     },
     {},
     "",
     plainMissing},
    {"PlainFileSignedForAnotherPath",
     true,
     [](Release& r) {
         // Without forms the plain file is the sole candidate. Its content is right and correctly
         // signed; the path named in the signature is what gets it refused.
         r.withForms = false;
         r.plainSignedPath = compressedPath;
     },
     nothing,
     {},
     "",
     StepFailure{RunFailure::SignatureRefused,
                 QStringLiteral("signature check failed for releases/1.5/Quendix.exe: signed for "
                                "another path")}},
    // No form could take a folder's place: nothing is fetched.
    {"ExecutableIsAFolder",
     true,
     asMade,
     installedExecutableAs(
         [](const QString& path) { ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside"))); }),
     {},
     "",
     StepFailure{RunFailure::CannotWrite, QStringLiteral("update error: Quendix.exe is a folder")}},
    // The window closed while the patch was under way: its cancelled transfer ends the step.
    {"StoppedDuringThePatch",
     true,
     asMade,
     [](FakeTransport& transport, const QString&, std::atomic<bool>& stop) {
         // The cancelled transfer and the flag go together, both set up before stage() is called.
         // The expected cause is empty, so the log must be empty too, without a line for the
         // abandoned patch.
         transport.fail(patchPath, RequestFailure::Kind::Cancelled);
         stop = true;
     },
     {},
     "",
     StepFailure{RunFailure::Stopped, {}}},
};

class ExecutableDownloadTest : public ::testing::TestWithParam<DownloadCase> {
protected:
    // One key serves the whole suite, while each test gets its own root and transport, so no fault
    // or changed file carries over to the next case.
    static void SetUpTestSuite() { key = std::make_unique<MinisignTool>(); }
    static void TearDownTestSuite() { key.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The key was made in SetUpTestSuite but is checked here, so a tool that produced none
        // fails the test with its own error before anything is signed.
        ASSERT_FALSE(key->publicKeyLine().isEmpty()) << key->error().toStdString();
        writeFile(root.filePath(QStringLiteral("Quendix.exe")), oldExecutable);
    }

    // A failed assertion returns from this function alone, so callers need ASSERT_NO_FATAL_FAILURE
    // to stop on it.
    void publish(const QString& path, const QByteArray& content, const QString& signedPath = {})
    {
        ASSERT_TRUE(transport.serveSigned(*key, path, content, signedPath))
            << key->error().toStdString();
    }

    void publishRelease(const Release& release)
    {
        publish(plainPath, newExecutable, release.plainSignedPath);
        if (!release.withForms)
            return;
        publish(patchPath, release.patch);
        publish(compressedPath, release.compressed);
        // The lines are made from the forms as the case left them. A truncated patch is therefore
        // listed with its truncated size and digest, passes those checks and fails in decoding
        // instead, which is the reason PatchTruncated expects.
        publish(descriptionPath,
                release.description.value_or(
                    "# Quendix.exe 1.5\n" + targetLine(release.decodesTo) +
                    patchLine(QStringLiteral("patches/Quendix.exe.from-1.0.zst"), release.patch,
                              oldExecutable) +
                    compressedLine(QStringLiteral("Quendix.exe.zst"), release.compressed)));
    }

    static std::unique_ptr<MinisignTool> key;
    QTemporaryDir root;
    FakeTransport transport;
};

std::unique_ptr<MinisignTool> ExecutableDownloadTest::key;

TEST_P(ExecutableDownloadTest, StagesTheCheapestFormThatHoldsOrReturnsThePlainFilesFailure)
{
    const DownloadCase& c = GetParam();
    Release release;
    c.change(release);
    ASSERT_NO_FATAL_FAILURE(publishRelease(release));
    std::atomic<bool> stop = false;
    ASSERT_NO_FATAL_FAILURE(c.arrange(transport, root.path(), stop));
    const ReleaseFetcher fetcher(transport, FakeTransport::addresses(),
                                 c.signedBuild ? key->trust() : ReleaseTrust{});
    ReleaseFetcher bound = fetcher;
    bound.bindToRelease(ReleaseAddresses::release(1.5));
    UpdateStaging staging(pathFromText(root.path()));
    ExecutableDownload download(bound, staging, fileCap, stop);
    int announced = 0;

    StepResult failure;
    const std::string log = standardOutputOf(
        [&] { failure = download.stage(ReleaseAddresses::release(1.5), [&] { ++announced; }); });

    EXPECT_EQ(failure, c.failure);
    // A failure with a cause adds that text as the last line: NoFormAvailable expects the patch's
    // line, the compressed file's line, then the plain file's failure. A stop has no cause and
    // adds nothing.
    EXPECT_EQ(log, c.fallbacks + (failure && !failure->cause.isEmpty()
                                      ? failure->cause.toStdString() + "\n"
                                      : std::string()));
    const QString staged = root.filePath(QStringLiteral("Quendix.exe.quendix-update"));
    if (c.taken.isEmpty()) {
        EXPECT_FALSE(download.taken().has_value());
        EXPECT_FALSE(QFileInfo(staged).isFile());
    } else {
        // Must be a fatal assertion, because the next line dereferences the optional.
        ASSERT_TRUE(download.taken().has_value());
        EXPECT_EQ(download.taken()->repositoryPath, c.taken);
        EXPECT_EQ(fileContent(staged), newExecutable);
        // Holds however many forms were tried: two failed forms before the plain file still
        // announce once.
        EXPECT_EQ(announced, 1);
        if (c.taken != patchPath && c.fallbacks.empty()) {
            EXPECT_FALSE(transport.requestedPaths().contains(patchPath))
                << "a patch passed over without a line was never asked for";
        }
    }
    // Checked while `download` and `staging` are still alive, so the file must be gone when
    // stage() returns, whether it succeeded, failed or was stopped, and not just after their
    // destructors.
    EXPECT_FALSE(
        QFileInfo::exists(root.filePath(QStringLiteral("Quendix.exe.form.quendix-update"))))
        << "a cheaper form's file never stays";
}

INSTANTIATE_TEST_SUITE_P(Forms, ExecutableDownloadTest, ::testing::ValuesIn(downloadCases),
                         [](const ::testing::TestParamInfo<DownloadCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quendix::testing
