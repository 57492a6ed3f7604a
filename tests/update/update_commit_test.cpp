// A step of the commit that fails says why: a holder's refusal keeps its short "in use" line,
// any other cause reaches the log in the system's words, and nothing is left half moved.
#include "db_test_support.h"
#include "emulated_sharing.h"
#include "file_contents.h"

#include <quendix/update/staging_record.h>
#include <quendix/update/update_commit.h>
#include <quendix/update/update_journal.h>
#include <quendix/update/update_recovery.h>

#include <QDir>
#include <QFile>

#include <filesystem>
#include <string>
#include <system_error>

using namespace quendix;
using namespace quendix::dbtest;
using quendix::testing::content;
using quendix::testing::EmulatedSharing;
using quendix::testing::put;

namespace {

namespace fs = std::filesystem;

// Log lines that print whole paths show them below this root, hence the "./" in the expected
// texts.
const fs::path root(".");

// Targets in the order the commit moves them; "version" last, after two that have moved.
UpdateJournal stagedRelease()
{
    // EXPECT_ and not ASSERT_: a fatal check returns without a value, which a function returning a
    // journal cannot do.
    EXPECT_TRUE(QDir().mkpath(QStringLiteral("res")));
    for (const char* target : {"Quendix.exe", "res/logo.png", "version"}) {
        // Each content names its target, so a file that ends up under the wrong name is noticed as
        // well as one that did not move.
        put(QString::fromUtf8(target), QByteArray("old ") + target);
        put(QString::fromUtf8(target) + QStringLiteral(".quendix-update"),
            QByteArray("new ") + target);
    }
    // The last list, the databases, is empty: these tests turn on the file moves alone.
    return {
        QStringLiteral("1.5"),
        42,
        {QStringLiteral("Quendix.exe"), QStringLiteral("res/logo.png"), QStringLiteral("version")},
        {}};
}

struct AsideCase {
    const char* name;
    std::errc cause;
    // The expected failure text; the log adds a line break to it.
    const char* line;
    AsideOutcome outcome;
};

// GoogleTest finds this overload by the argument's namespace and prints the name instead of the
// struct's raw bytes.
void PrintTo(const AsideCase& c, std::ostream* out)
{
    *out << c.name;
}

class MoveAsideCauseTest : public ScratchDirTest,
                           public ::testing::WithParamInterface<AsideCase> {};

TEST_P(MoveAsideCauseTest, IsLoggedAndEverythingMovedGoesBack)
{
    const ResolvedJournal journal = resolveJournal(root, stagedRelease());
    EmulatedSharing sharing;
    // version comes last, so Quendix.exe and res/logo.png are aside when the fault strikes and
    // have to be put back. The fault matches the name moved from, so it does not hinder those two
    // moves back, which start from their .quendix-old names.
    sharing.fail("version", FileCall::Move, std::make_error_code(GetParam().cause));
    ::testing::internal::CaptureStdout();

    const AsideResult result = moveTargetsAside(journal);

    EXPECT_EQ(result.outcome, GetParam().outcome);
    EXPECT_EQ(result.failure, QString::fromUtf8(GetParam().line)) << "the cause comes back too";
    // The whole output is compared: one line for the cause and none for the moves back.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(GetParam().line) + "\n");
    for (const char* target : {"Quendix.exe", "res/logo.png", "version"}) {
        EXPECT_EQ(content(QString::fromUtf8(target)), QByteArray("old ") + target);
        EXPECT_FALSE(QFile::exists(QString::fromUtf8(target) + QStringLiteral(".quendix-old")));
    }
}

// Two causes count as a holder, permission_denied and device_or_resource_busy, and share one line;
// the other two are Refused and carry the system's text.
INSTANTIATE_TEST_SUITE_P(
    Causes, MoveAsideCauseTest,
    ::testing::Values(AsideCase{"HolderDenies", std::errc::permission_denied,
                                "update error: version is in use", AsideOutcome::Held},
                      AsideCase{"HolderBusy", std::errc::device_or_resource_busy,
                                "update error: version is in use", AsideOutcome::Held},
                      AsideCase{
                          "DiskFull", std::errc::no_space_on_device,
                          "update error: version cannot be moved aside: No space left on device",
                          AsideOutcome::Refused},
                      AsideCase{"DiskFault", std::errc::io_error,
                                "update error: version cannot be moved aside: Input/output error",
                                AsideOutcome::Refused}),
    [](const ::testing::TestParamInfo<AsideCase>& info) { return info.param.name; });

using UpdateCommitTest = ScratchDirTest;

TEST_F(UpdateCommitTest, AFolderInATargetsPlaceIsNamedAsSuch)
{
    const ResolvedJournal journal = resolveJournal(root, stagedRelease());
    // The folder replaces the file after the journal was resolved, so moveTargetsAside() itself
    // has to notice it.
    fs::remove("res/logo.png");
    fs::create_directory("res/logo.png");
    ::testing::internal::CaptureStdout();

    EXPECT_EQ(moveTargetsAside(journal).outcome, AsideOutcome::Refused);

    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "update error: res/logo.png is a folder\n");
    // Quendix.exe stands before the folder in the journal and must be in its place at the end.
    EXPECT_EQ(content(QStringLiteral("Quendix.exe")), "old Quendix.exe");
}

// The journal is wholly there or not at all, and the caller learns why not.
TEST_F(UpdateCommitTest, AJournalThatCannotBeWrittenReturnsItsCauseAndLeavesNothing)
{
    const UpdateJournal journal = stagedRelease();
    const fs::path temporary = "update.journal.quendix-update";
    const struct {
        FileCall call;
        std::errc cause;
    } faults[] = {{FileCall::Remove, std::errc::permission_denied},
                  {FileCall::Move, std::errc::no_space_on_device}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(static_cast<int>(fault.call));
        // Built anew in each round: its faults end with it, so the second round meets only its own
        // and the write after the loop meets none.
        EmulatedSharing sharing;
        // For the Remove fault no temporary file exists yet; it strikes because fail() goes by
        // name and the writer asks for the removal anyway.
        sharing.fail(temporary, fault.call, std::make_error_code(fault.cause));

        EXPECT_EQ(writeUpdateJournal(root, journal), fault.cause);

        EXPECT_FALSE(fs::exists("update.journal"));
        EXPECT_FALSE(fs::exists(temporary));
    }
    EXPECT_EQ(writeUpdateJournal(root, journal), std::error_code());
    EXPECT_EQ(readUpdateJournal(root).journal, journal);
}

// A running executable's side file waits silently for a later start; a file that the disk
// refuses to remove stays recorded too, but the log says why.
TEST_F(UpdateCommitTest, LeftoversThatCannotGoStayRecordedAndOnlyARealFaultIsLogged)
{
    // The returned journal is dropped: without update.journal the recovery takes the path that
    // cleans up leftovers.
    stagedRelease();
    put(QStringLiteral("update.journal.quendix-update"), "a journal cut short");
    for (const char* staged : {"Quendix.exe.quendix-update", "res/logo.png.quendix-update"})
        ASSERT_TRUE(recordStagedFile(root, QString::fromUtf8(staged)).done());
    {
        EmulatedSharing sharing;
        // check() answers a Remove of a held file with permission_denied, which the recovery takes
        // for a holder and keeps silent about.
        sharing.hold("Quendix.exe.quendix-update", EmulatedSharing::Holder::RunningExecutable);
        sharing.fail("res/logo.png.quendix-update", FileCall::Remove,
                     std::make_error_code(std::errc::io_error));
        sharing.fail("update.journal.quendix-update", FileCall::Remove,
                     std::make_error_code(std::errc::read_only_file_system));
        ::testing::internal::CaptureStdout();

        EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);

        // Three files stay but two lines appear, for the two faults; the outcome is Consistent all
        // the same.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "update error: cannot remove update.journal.quendix-update: Read-only file "
                  "system\n"
                  "update error: cannot remove res/logo.png.quendix-update: Input/output error\n");
        EXPECT_TRUE(fs::exists("Quendix.exe.quendix-update"));
        EXPECT_TRUE(fs::exists("res/logo.png.quendix-update"));
    }
    // The rules ended with the block. This start finds the two staged files only if the first one
    // kept them in the record, and once they are gone update.staged itself goes.
    EXPECT_EQ(recoverInterruptedUpdate(root), RecoveryOutcome::Consistent);
    EXPECT_FALSE(fs::exists("Quendix.exe.quendix-update"));
    EXPECT_FALSE(fs::exists("res/logo.png.quendix-update"));
    EXPECT_FALSE(fs::exists("update.journal.quendix-update"));
    EXPECT_FALSE(fs::exists("update.staged"));
}

// A rename of the completion that fails is one line with both paths as the file system got
// them, the system's cause and why the rename was made; the journal stays to finish it later.
TEST_F(UpdateCommitTest, AFailedRenameNamesBothPathsItsCauseAndItsPurpose)
{
    const UpdateJournal release = stagedRelease();
    ASSERT_EQ(writeUpdateJournal(root, release), std::error_code());
    const ResolvedJournal journal = resolveJournal(root, release);
    ASSERT_EQ(moveTargetsAside(journal).outcome, AsideOutcome::AllMoved);
    EmulatedSharing sharing;
    // Set after the moves aside, which must succeed. The completion renames Quendix.exe, fails at
    // res/logo.png and does not reach version. Putting back then restores the old logo from its
    // side file and fails at version, so each fault yields one line.
    sharing.fail("res/logo.png.quendix-update", FileCall::Move,
                 std::make_error_code(std::errc::io_error));
    sharing.fail("version.quendix-old", FileCall::Move,
                 std::make_error_code(std::errc::no_space_on_device));
    ::testing::internal::CaptureStdout();

    const FileStepResult completion = completeUpdate(journal);
    putBackTargetsLeftAside(journal);

    EXPECT_EQ(completion.failure, QStringLiteral("update error: cannot rename "
                                                 "./res/logo.png.quendix-update to ./res/logo.png: "
                                                 "Input/output error (new file)"));

    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "update error: cannot rename ./res/logo.png.quendix-update to ./res/logo.png: "
              "Input/output error (new file)\n"
              "update error: cannot rename ./version.quendix-old to ./version: No space left on "
              "device (put back)\n");
    // Already new, so putBackTargetsLeftAside() leaves it alone: a target that is in its place is
    // not put back.
    EXPECT_EQ(content(QStringLiteral("Quendix.exe")), "new Quendix.exe");
    EXPECT_EQ(content(QStringLiteral("res/logo.png")), "old res/logo.png");
    EXPECT_TRUE(fs::exists("update.journal"));
}

}  // namespace
