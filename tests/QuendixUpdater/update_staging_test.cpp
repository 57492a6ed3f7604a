// The staging and commit of a run on a scratch installation root passed to them: each step
// logs its failure where it happens and returns it, kind and the same line, so that a run
// never reads its cause back from the log.

#include "fake_transport.h"
#include "scratch_directory.h"
#include "standard_output_capture.h"
#include "step_failure_printer.h"

#include "emulated_sharing.h"

#include <QuendixUpdater/release/release_fetcher.h>
#include <QuendixUpdater/run/update_staging.h>

#include <quendix/update/file_moves.h>
#include <quendix/update/staged_paths.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace quendix::testing {
namespace {

namespace fs = std::filesystem;

// The served path and the installed path differ on purpose: expected download failures name
// data/a.txt, while faults on disk name res/a.txt or its staged file, so a mix-up of the two shows
// in the message.
const QString remotePath = QStringLiteral("data/a.txt");
const QString target = QStringLiteral("res/a.txt");
// Longer than the 11'000 bytes after which DownloadBrokenOff cuts the transfer, which leaves that
// case 4'000 bytes short. Shortening this content below the cut would change what that case tests.
const QByteArray newContent = patternBytes(15'000, 'n');
const QByteArray oldContent = "old a.txt";

StepFailure cannotWrite(const QString& line)
{
    return {RunFailure::CannotWrite, line};
}

// The first line a failed step logs is the one it returns.
std::string loggedAs(const StepResult& failure)
{
    // A success gives the empty string, so comparing a log with this also demands that a
    // successful step logs nothing. A failure gives its cause plus one newline, so a second logged
    // line would fail the comparison.
    return failure ? failure->cause.toStdString() + "\n" : std::string();
}

// The scratch installation; its parts are public, for the cases' arrangements.
class UpdateStagingTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(outside.isValid());
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("res")));
        writeFile(at(target), oldContent);
        writeFile(at(QStringLiteral("version")), "version=1.0");
        transport.serve(remotePath, newContent);
        // Both values are taken before the test body runs, and TearDown compares them with the
        // state afterwards. A step that resolved a relative path against the working directory
        // instead of the root would leave a trace there.
        workingDirectory = fs::current_path();
        workingEntries = ScratchWorkingDirectory::entries();
    }

    void TearDown() override
    {
        EXPECT_EQ(fs::current_path(), workingDirectory);
        EXPECT_EQ(ScratchWorkingDirectory::entries(), workingEntries)
            << "nothing is done to the working directory";
    }

    [[nodiscard]] QString at(const QString& relative) const
    {
        return root.path() + u'/' + relative;
    }
    [[nodiscard]] fs::path rootPath() const { return pathFromText(root.path()); }

    // A folder that no file operation may remove, in the place of `relative`.
    void folderAt(const QString& relative) const
    {
        // The result is ignored because the path may not exist yet, as with a staged file or
        // update.staged. A file left in place would make mkpath below fail, and that is asserted.
        QFile::remove(at(relative));
        // The inner folder keeps the outer one from being empty, since removal calls such as
        // std::filesystem::remove do delete an empty directory. A failed assertion leaves just
        // this helper, so callers wrap the arrangement in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QDir(root.path()).mkpath(relative + QStringLiteral("/inside")));
    }

    // Both directories are deleted with the fixture, after TearDown has run. The declaration order
    // matters further down: fetcher is initialised from transport, so transport has to come first.
    QTemporaryDir root;
    QTemporaryDir outside;
    FakeTransport transport;
    ReleaseFetcher fetcher{transport, FakeTransport::addresses(), ReleaseTrust{}};
    fs::path workingDirectory;
    QStringList workingEntries;
};

using Arrange = std::function<void(UpdateStagingTest&)>;
using Step = std::function<StepResult(UpdateStaging&, const ReleaseFetcher&)>;

StepResult download(UpdateStaging& staging, const ReleaseFetcher& fetcher)
{
    return staging.stageDownload(fetcher, remotePath, target, [] {});
}

StepResult versionContent(UpdateStaging& staging, const ReleaseFetcher&)
{
    // The content is given directly, so the fetcher goes unused; the parameter is there to match
    // Step, which lets one table hold all three kinds of step.
    return staging.stageContent(QStringLiteral("version"), "version=1.5");
}

StepResult scratch(UpdateStaging& staging, const ReleaseFetcher&)
{
    return staging.recordScratch(QStringLiteral("Quendix.exe.form"));
}

// One row of the step test: arrange alters the scratch root or the transport, step runs against
// the result, and failure is the exact expected return value, with nullopt for success. An empty
// staged path means there is no staged file to look for.
struct StageCase {
    const char* name;
    Arrange arrange;
    Step step;
    QString staged;  // the staged file the step makes, relative to the root
    StepResult failure;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StageCase. Without it, a failing case would be printed as raw bytes instead of its name.
void PrintTo(const StageCase& stageCase, std::ostream* out)
{
    *out << stageCase.name;
}

void asServed(UpdateStagingTest&)
{
}

// Built from target, giving res/a.txt.quendix-update. Globals in one source file are initialised
// from top to bottom, so this must stay below target and above the tables that copy it.
const QString stagedTarget = target + QStringLiteral(".quendix-update");
const QString stagedVersion = QStringLiteral("version.quendix-update");

// The texts after the last colon are system error messages and depend on the call that failed. A
// folder in the staged file's place gives "File exists" for a download but "Is a directory" for
// direct content, so the two rows can't share one expected line.
const StageCase stageCases[] = {
    {"DownloadStaged", asServed, download, stagedTarget, std::nullopt},
    {"DownloadMissing",
     [](UpdateStagingTest& test) {
         test.transport.fail(remotePath, {RequestFailure::Kind::Status, 404});
     },
     download, stagedTarget,
     StepFailure{RunFailure::DownloadFailed,
                 QStringLiteral("download failed for data/a.txt: status 404")}},
    {"DownloadBrokenOff",
     [](UpdateStagingTest& test) { test.transport.breakAfter(remotePath, newContent, 11'000); },
     download, stagedTarget,
     StepFailure{RunFailure::DownloadFailed,
                 QStringLiteral("download failed for data/a.txt: transfer incomplete")}},
    {"TargetIsAFolder", [](UpdateStagingTest& test) { test.folderAt(target); }, download,
     stagedTarget, cannotWrite(QStringLiteral("update error: res/a.txt is a folder"))},
    {"TargetLeadsOutside",
     [](UpdateStagingTest& test) {
         // The real folder has to go first, because the link takes over its name. Afterwards
         // res/a.txt still looks like a path under the root but resolves into the second temporary
         // directory.
         ASSERT_TRUE(QDir(test.at(QStringLiteral("res"))).removeRecursively());
         fs::create_directory_symlink(pathFromText(test.outside.path()),
                                      pathFromText(test.at(QStringLiteral("res"))));
     },
     download, stagedTarget,
     cannotWrite(QStringLiteral("update error: res/a.txt leads outside the installation"))},
    {"StagedFileNotWritable", [](UpdateStagingTest& test) { test.folderAt(stagedTarget); },
     download, stagedTarget,
     cannotWrite(
         QStringLiteral("update error: cannot write res/a.txt.quendix-update: File exists"))},
    {"RecordNotWritable",
     [](UpdateStagingTest& test) { test.folderAt(QStringLiteral("update.staged")); }, download,
     stagedTarget,
     cannotWrite(QStringLiteral("update error: cannot write update.staged: Is a directory"))},
    {"ContentStaged", asServed, versionContent, stagedVersion, std::nullopt},
    {"ContentTargetIsAFolder",
     [](UpdateStagingTest& test) { test.folderAt(QStringLiteral("version")); }, versionContent,
     stagedVersion, cannotWrite(QStringLiteral("update error: version is a folder"))},
    {"ContentNotWritable", [](UpdateStagingTest& test) { test.folderAt(stagedVersion); },
     versionContent, stagedVersion,
     cannotWrite(
         QStringLiteral("update error: cannot write version.quendix-update: Is a directory"))},
    {"ScratchRecorded", asServed, scratch, {}, std::nullopt},
    {"ScratchNotRecordable",
     [](UpdateStagingTest& test) { test.folderAt(QStringLiteral("update.staged")); },
     scratch,
     {},
     cannotWrite(QStringLiteral("update error: cannot write update.staged: Is a directory"))},
};

class StageStepTest : public UpdateStagingTest, public ::testing::WithParamInterface<StageCase> {};

TEST_P(StageStepTest, ReturnsTheFailureItLogged)
{
    // The arrangement comes before the UpdateStaging is constructed, so the object meets the
    // altered root from the start. A fatal failure inside the arrangement ends the test here
    // rather than letting the step run on a half-made state.
    const StageCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(c.arrange(*this));
    UpdateStaging staging(rootPath());
    EXPECT_EQ(staging.root(), rootPath());

    StepResult failure;
    const std::string log = standardOutputOf([&] { failure = c.step(staging, fetcher); });

    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(log, loggedAs(failure));
    // The scratch cases end here, with their result and log already compared.
    if (c.staged.isEmpty())
        return;
    if (c.failure) {
        // Asks for a regular file, not for mere existence: in StagedFileNotWritable and
        // ContentNotWritable the arranged folder still occupies this path after the step.
        EXPECT_FALSE(QFileInfo(at(c.staged)).isFile()) << "nothing of a failed step stays";
    } else {
        EXPECT_TRUE(QFileInfo(at(c.staged)).isFile());
        // The trailing newline is part of the search, so the path must end its line in the record;
        // a longer name that merely begins with it would not match.
        EXPECT_TRUE(
            fileContent(at(QStringLiteral("update.staged"))).contains((c.staged + u'\n').toUtf8()));
    }
}

// The case name becomes the last part of the test name, as in
// Steps/StageStepTest.ReturnsTheFailureItLogged/DownloadStaged. GoogleTest requires these names to
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Steps, StageStepTest, ::testing::ValuesIn(stageCases),
                         [](const ::testing::TestParamInfo<StageCase>& info) {
                             return std::string(info.param.name);
                         });

using CommitResult = UpdateStaging::CommitResult;

struct CommitCase {
    const char* name;
    // Between the staging and the commit; the sharing rules, when needed, are made here.
    std::function<void(UpdateStagingTest&, std::optional<EmulatedSharing>&)> meanwhile;
    CommitResult result;
    std::optional<RunFailure> kind;  // none: committed
    QString cause;                   // "<root>" stands for the installation root's path
};

void PrintTo(const CommitCase& commitCase, std::ostream* out)
{
    *out << commitCase.name;
}

// A template: arg returns a new string and leaves this one unchanged, so one row can fill %1 with
// "changed" and another with "removed".
const QString changedLine = QStringLiteral(
    "update error: res/a.txt.quendix-update was %1 by another program (a virus scanner?) after "
    "the update checked it; exclude the installation folder from scanning, then start again");

// Each row starts with res/a.txt and version both staged successfully, so the fault arises between
// staging and commit. The expected result separates commits that left no journal from the one that
// did.
const CommitCase commitCases[] = {
    {"Committed",
     [](UpdateStagingTest&, std::optional<EmulatedSharing>&) {},
     CommitResult::Committed,
     std::nullopt,
     {}},
    {"StagedFileChanged",
     [](UpdateStagingTest& test, std::optional<EmulatedSharing>&) {
         // Replaces the 15'000 staged bytes with seven, after the staging step has already
         // succeeded.
         writeFile(test.at(stagedTarget), "changed");
     },
     CommitResult::StagedFileChanged, RunFailure::StagedFileChanged, changedLine.arg("changed")},
    {"StagedFileRemoved",
     [](UpdateStagingTest& test, std::optional<EmulatedSharing>&) {
         ASSERT_TRUE(QFile::remove(test.at(stagedTarget)));
     },
     CommitResult::StagedFileChanged, RunFailure::StagedFileChanged, changedLine.arg("removed")},
    {"TargetHeldOpen",
     [](UpdateStagingTest& test, std::optional<EmulatedSharing>& sharing) {
         // emplace builds the rules in the optional owned by the test body, so they are still in
         // force when commit runs; an object local to this lambda would be gone by then.
         sharing.emplace().hold(pathFromText(test.at(target)),
                                EmulatedSharing::Holder::OpenDocument);
     },
     CommitResult::InUse, RunFailure::FileInUse,
     QStringLiteral("update error: res/a.txt is in use")},
    {"TargetBecameAFolder",
     [](UpdateStagingTest& test, std::optional<EmulatedSharing>&) { test.folderAt(target); },
     CommitResult::NotStarted, RunFailure::CannotWrite,
     QStringLiteral("update error: res/a.txt is a folder")},
    {"JournalNotWritable",
     [](UpdateStagingTest& test, std::optional<EmulatedSharing>&) {
         test.folderAt(QStringLiteral("update.journal"));
     },
     CommitResult::NotStarted, RunFailure::CannotWrite,
     QStringLiteral("update error: could not write update.journal: Is a directory")},
    // Every try of the completion meets the same fault; the first one's line is the cause.
    {"CompletionFails",
     [](UpdateStagingTest& test, std::optional<EmulatedSharing>& sharing) {
         sharing.emplace().fail(pathFromText(test.at(stagedTarget)), FileCall::Move,
                                std::make_error_code(std::errc::io_error));
     },
     CommitResult::Unfinished, RunFailure::CommitUnfinished,
     QStringLiteral("update error: cannot rename <root>/res/a.txt.quendix-update to "
                    "<root>/res/a.txt: Input/output error (new file)")},
};

class CommitTest : public UpdateStagingTest, public ::testing::WithParamInterface<CommitCase> {};

TEST_P(CommitTest, ReturnsTheFirstLineItLoggedAndLeavesTheReleaseWhollyInOrOut)
{
    const CommitCase& c = GetParam();
    // Declared before staging, so it is destroyed after it and any emulated rules outlast the
    // object under test.
    std::optional<EmulatedSharing> sharing;
    UpdateStaging staging(rootPath());
    // Two files are staged so that the checks below can tell a whole release from half of one:
    // both must be new after a commit and neither after a failure.
    ASSERT_EQ(download(staging, fetcher), std::nullopt);
    ASSERT_EQ(versionContent(staging, fetcher), std::nullopt);
    ASSERT_NO_FATAL_FAILURE(c.meanwhile(*this, sharing));

    UpdateStaging::CommitOutcome outcome;
    const std::string log =
        standardOutputOf([&] { outcome = staging.commit(QStringLiteral("1.5"), {}); });

    // The root is a fresh temporary path on each run, so the table can't spell it out. The copy is
    // needed because replace edits in place and the case is const.
    const QString cause = QString(c.cause).replace(QStringLiteral("<root>"), root.path());
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.cause, cause);
    EXPECT_EQ(outcome.failure(), c.kind ? StepResult(StepFailure{*c.kind, cause}) : std::nullopt);
    // Takes the text before the first newline. Later lines are left unchecked, as repeated tries
    // may log more; for a committed run the cause is empty, so the first line must be empty too.
    EXPECT_EQ(QString::fromStdString(log).section(u'\n', 0, 0), cause)
        << "the cause is the first line logged";
    const bool installed = c.result == CommitResult::Committed;
    EXPECT_EQ(fileContent(at(QStringLiteral("version"))),
              installed ? QByteArray("version=1.5") : QByteArray("version=1.0"));
    // TargetBecameAFolder deletes the old file in its arrangement, so there is no content left to
    // compare in that case.
    if (QFileInfo(at(target)).isFile()) {  // not where a folder took its place
        EXPECT_EQ(fileContent(at(target)), installed ? newContent : oldContent);
    }
    // In JournalNotWritable a folder sits at this path; isFile is false for it, which matches the
    // expected NotStarted.
    EXPECT_EQ(QFileInfo(at(QStringLiteral("update.journal"))).isFile(),
              c.result == CommitResult::Unfinished)
        << "only an unfinished commit leaves its journal to the next start";
}

INSTANTIATE_TEST_SUITE_P(Commits, CommitTest, ::testing::ValuesIn(commitCases),
                         [](const ::testing::TestParamInfo<CommitCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quendix::testing
