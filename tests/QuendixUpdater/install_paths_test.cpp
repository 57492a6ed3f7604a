/*
 * Checks how paths are confined to an installation root, which folders count as an installation,
 * and how control characters in a path are shown. The confinement table pairs each path with a
 * Verdict, which refusalOf turns into the exact refusal text, so a path refused for the wrong
 * reason fails as well. Its fixture lays out links in a scratch working directory first, because
 * some of the table's paths resolve through them. The tests of the root and of the installation
 * check build their own folders, since they need a root apart from the working directory or a
 * fresh folder per case.
 */
#include "scratch_directory.h"

#include <QuendixUpdater/install/install_paths.h>
#include <QuendixUpdater/install/installation_check.h>
#include <QuendixUpdater/install/local_files.h>
#include <quendix/update/staged_paths.h>
#include <quendix/update/update_log.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

namespace quendix::testing {
namespace {

namespace fs = std::filesystem;

// What a path is expected to meet: acceptance, or one of the reasons for refusal. A CR at the end
// has a verdict of its own because its message also tells how to save the command file.
enum class Verdict { Accepted, BadCharacter, CrLfLineEnd, Outside, Reserved, OwnFile, TooLong };

QString refusalOf(Verdict verdict)
{
    // With no default label, a compiler can warn when a new verdict has no text here. Accepted
    // leaves the switch for the empty string, which the refusal of an accepted target must equal.
    switch (verdict) {
    case Verdict::BadCharacter:
        return QStringLiteral("path with a character not allowed in file names");
    case Verdict::CrLfLineEnd:
        return QStringLiteral(
            "path with a character not allowed in file names (a CR at its "
            "end: the command file has CR LF line ends; save it with LF)");
    case Verdict::Outside: return QStringLiteral("path outside working directory");
    case Verdict::Reserved: return QStringLiteral("path with a name reserved on Windows");
    case Verdict::OwnFile: return QStringLiteral("path of the installation's own files");
    case Verdict::TooLong: return QStringLiteral("path with a name too long to stage");
    case Verdict::Accepted: break;
    }
    return {};
}

struct PathCase {
    QString localPath;
    Verdict verdict;
    // Empty stands for the root itself, as for "a/..". A null pointer says that the path resolves
    // to its own text, which spares the name of 240 characters a second spelling.
    const char* resolved = "";  // relative to the working directory, for accepted paths
};

// An installation with links: one to a directory inside, one to "dbs/", and two that leave
// it, to a directory and to a file of <temp>.
class InstallPathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(directory.isValid());
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("sub")));
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("dbs")));
        const fs::path outside = directory.outsidePath().toStdString();
        // Written before the links are made, so "file-out-link" leads to a file that exists and is
        // not a dangling link.
        writeFile(QString::fromStdString((outside / "secret.txt").string()), "outside");
        // A relative target is stored as written and looked up from the folder that holds the
        // link, so "inside-link/x" ends at "sub/x" below the root.
        fs::create_directory_symlink("sub", "inside-link");
        fs::create_directory_symlink("dbs", "db-link");
        fs::create_directory_symlink(outside, "out-link");
        fs::create_symlink(outside / "secret.txt", "file-out-link");
    }

    ScratchWorkingDirectory directory;
};

TEST_F(InstallPathsTest, ConfinesTargetsToTheInstallationAndKeepsItsOwnFiles)
{
    // Joined to the strings as a QChar, since a conversion from a C string would end at the first
    // NUL.
    const QChar nul(u'\0');
    // The length limit counts bytes, not characters: 240 "n" plus 15 make 255 and pass, 241 make
    // 256 and fail, and 120 "ä" of two bytes each plus "x" are 121 characters but 241 bytes, so
    // they fail too. Names such as "dbs" are the installation's own at the root only, so
    // "docs/dbs/x" passes where "dbs/main_db.sql" does not; the endings ".quendix-update" and
    // ".quendix-old" are refused in subfolders as well.
    const PathCase cases[] = {
        {"a", Verdict::Accepted, "a"},
        {"a/b.txt", Verdict::Accepted, "a/b.txt"},
        {"./a//b", Verdict::Accepted, "a/b"},
        {"a/b/../c", Verdict::Accepted, "a/c"},
        {"", Verdict::Accepted, ""},
        {"a/..", Verdict::Accepted, ""},
        {"..a/b", Verdict::Accepted, "..a/b"},
        {"res/AppLogo.png", Verdict::Accepted, "res/AppLogo.png"},
        {"docs/dbs/x", Verdict::Accepted, "docs/dbs/x"},
        {"dbsx/y", Verdict::Accepted, "dbsx/y"},
        {"version.txt", Verdict::Accepted, "version.txt"},
        {"CONSOLE", Verdict::Accepted, "CONSOLE"},
        {"COM10", Verdict::Accepted, "COM10"},
        {"COMA", Verdict::Accepted, "COMA"},
        {"a.b.c", Verdict::Accepted, "a.b.c"},
        {QString::fromUtf8("\xC3\xBC"
                           "ber.txt"),
         Verdict::Accepted,
         "\xC3\xBC"
         "ber.txt"},
        {"inside-link/x", Verdict::Accepted, "sub/x"},

        {"../x", Verdict::Outside},
        {"..", Verdict::Outside},
        {"a/../../x", Verdict::Outside},
        {"/etc/passwd", Verdict::Outside},
        {"/", Verdict::Outside},
        {"out-link", Verdict::Outside},
        {"out-link/x", Verdict::Outside},
        {"out-link/new/deeper", Verdict::Outside},
        {"file-out-link", Verdict::Outside},
        {"inside-link/../../x", Verdict::Outside},

        {QStringLiteral("a") + nul + QStringLiteral("b"), Verdict::BadCharacter},
        {QStringLiteral("evil.txt") + nul, Verdict::BadCharacter},
        {"a\rb", Verdict::BadCharacter},
        // Only a CR at the end is what CR LF line ends leave.
        {"res/berichte\r", Verdict::CrLfLineEnd},
        {"a:b\r", Verdict::CrLfLineEnd},
        {"a\r\n", Verdict::BadCharacter},
        {"a\tb", Verdict::BadCharacter},
        {"a\x7f", Verdict::BadCharacter},
        {"a<b", Verdict::BadCharacter},
        {"a>b", Verdict::BadCharacter},
        {"a:b", Verdict::BadCharacter},
        {"C:x", Verdict::BadCharacter},
        {"a\"b", Verdict::BadCharacter},
        {"a|b", Verdict::BadCharacter},
        {"a?b", Verdict::BadCharacter},
        {"a*b", Verdict::BadCharacter},
        {"a\\b", Verdict::BadCharacter},
        {"..\\x", Verdict::BadCharacter},

        {"CON", Verdict::Reserved},
        {"con.txt", Verdict::Reserved},
        {"a/NUL", Verdict::Reserved},
        {"Com1", Verdict::Reserved},
        {"lpt9.log", Verdict::Reserved},
        {"LPT0", Verdict::Reserved},
        {"aux .txt", Verdict::Reserved},
        {QString::fromUtf8("COM\xC2\xB9"), Verdict::Reserved},
        {"prn/x", Verdict::Reserved},
        {"a.", Verdict::Reserved},
        {"a ", Verdict::Reserved},
        {"dir./x", Verdict::Reserved},

        {"Quendix.exe", Verdict::OwnFile},
        {"quendix.EXE", Verdict::OwnFile},
        {"version", Verdict::OwnFile},
        {"VERSION", Verdict::OwnFile},
        {"update.journal", Verdict::OwnFile},
        {"dbs", Verdict::OwnFile},
        {"dbs/main_db.sql", Verdict::OwnFile},
        {"DBS/2024.sql", Verdict::OwnFile},
        {"logs", Verdict::OwnFile},
        {"logs/error.log", Verdict::OwnFile},
        {"a/b.quendix-update", Verdict::OwnFile},
        {"Quendix.exe.QUENDIX-UPDATE", Verdict::OwnFile},
        {"a/b.quendix-old", Verdict::OwnFile},
        {"update.lock", Verdict::OwnFile},
        {"Quendix.lock", Verdict::OwnFile},
        {"UPDATE.staged", Verdict::OwnFile},
        // The executable's cheaper form waits at this name's staged name.
        {"quendix.exe.FORM", Verdict::OwnFile},
        {"docs/Quendix.exe.form", Verdict::Accepted, "docs/Quendix.exe.form"},
        {"Quendix.exe.forms", Verdict::Accepted, "Quendix.exe.forms"},
        // Windows compares "ſ" and "ı" as "S" and "I".
        {QString::fromUtf8("ver\xC5\xBFion"), Verdict::OwnFile},
        {QString::fromUtf8("Quend\xC4\xB1x.exe"), Verdict::OwnFile},
        // The staged name adds 15 bytes and must stay within 255.
        {QString(240, u'n'), Verdict::Accepted, nullptr},
        {QStringLiteral("sub/") + QString(241, u'n'), Verdict::TooLong},
        {QString(120, QChar(0xE4)) + QStringLiteral("x"), Verdict::TooLong},
        {"db-link/main_db.sql", Verdict::OwnFile},
        {"./sub/../version", Verdict::OwnFile},
    };
    // Resolved targets are compared with this text, so it must be free of links itself: a
    // temporary directory may be reached through one. The generic form has "/" as its separator,
    // like the table.
    const QString root = QString::fromStdString(fs::canonical(fs::current_path()).generic_string());
    for (const PathCase& c : cases) {
        // Shown in printable form, because some of the paths hold a NUL, CR or tab that would
        // garble the failure message.
        SCOPED_TRACE(printableLogPath(c.localPath).toStdString());
        const InstallTarget target = confineToInstallation(".", c.localPath);

        EXPECT_EQ(target.refusal, refusalOf(c.verdict));
        const QString resolved = c.resolved ? QString::fromUtf8(c.resolved) : c.localPath;
        // "a/.." resolves to nothing and must give the root without a slash at its end, while
        // "./a//b" must give the root followed by "/a/b". A refused target has to leave both its
        // path and its relative path empty.
        const QString expectedPath = c.verdict != Verdict::Accepted ? QString()
                                     : resolved.isEmpty()           ? root
                                                                    : root + u'/' + resolved;
        EXPECT_EQ(target.path, expectedPath);
        EXPECT_EQ(target.relative, c.verdict == Verdict::Accepted ? resolved : QString());
    }
}

// The root given, wherever the working directory is, is what a path is confined to, what its
// directories are created in and what an installation check looks at.
TEST(InstallationRoot, PathsAreConfinedToAndCreatedBelowTheRootGiven)
{
    const QTemporaryDir root;
    const QTemporaryDir outside;
    ASSERT_TRUE(root.isValid() && outside.isValid());
    const fs::path rootPath = pathFromText(root.path());
    fs::create_directory_symlink(pathFromText(outside.path()), rootPath / "out");
    // Taken before the first call and compared at the end: equal entries show that neither the
    // confinement nor the creation of directories fell back to the working directory.
    const QStringList workingEntries = ScratchWorkingDirectory::entries();

    // Neither "res" nor "img" exists yet, so this also shows that a target is accepted before its
    // directories are made.
    const InstallTarget inside = confineToInstallation(rootPath, QStringLiteral("res/img"));
    ASSERT_TRUE(inside.accepted()) << inside.refusal.toStdString();
    EXPECT_EQ(inside.relative, QStringLiteral("res/img"));
    EXPECT_EQ(inside.path, textFromPath(fs::canonical(rootPath)) + QStringLiteral("/res/img"));
    EXPECT_EQ(confineToInstallation(rootPath, QStringLiteral("out/x")).refusal,
              refusalOf(Verdict::Outside));
    EXPECT_TRUE(createDirectories(rootPath, inside.relative).done());
    EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("res/img"))).isDir());
    // The root holds a link and "res/img" by now, which is not enough; the version file written
    // next is the only change before the answer turns to true.
    EXPECT_FALSE(isInstallation(rootPath));
    writeFile(root.filePath(QStringLiteral("version")), "version=1.0");
    EXPECT_TRUE(isInstallation(rootPath));

    EXPECT_EQ(ScratchWorkingDirectory::entries(), workingEntries);
}

// Only a regular version file or executable, or a journal of an update cut short, makes the
// working directory an installation: an update elsewhere would fill the folder.
TEST(InstallationCheck, TakesOnlyRegularFilesForTheInstallationsOwn)
{
    const struct {
        const char* name;
        // Returns void, as the ASSERT macros demand. One that fails inside ends only this
        // function, not the test, but the test is still marked as failed.
        std::function<void()> make;
        bool installation;
    } cases[] = {
        {"empty folder", [] {}, false},
        {"version", [] { writeFile(QStringLiteral("version"), "version=1.0"); }, true},
        {"Quendix.exe", [] { writeFile(QStringLiteral("Quendix.exe"), "exe"); }, true},
        {"journal", [] { writeFile(QStringLiteral("update.journal"), "{}"); }, true},
        {"version as a fifo", [] { ASSERT_EQ(::mkfifo("version", 0644), 0); }, false},
        {"Quendix.exe linked to a device", [] { fs::create_symlink("/dev/zero", "Quendix.exe"); },
         false},
        {"version linked to a file",
         [] {
             // The link leads to a regular file with valid content, so a check that followed links
             // would accept it; the expected answer is that the link itself does not count.
             writeFile(QStringLiteral("elsewhere"), "version=1.0");
             fs::create_symlink("elsewhere", "version");
         },
         false},
        {"Quendix.exe as a folder", [] { fs::create_directory("Quendix.exe"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case and before its files, which are named relative to the working
        // directory. A folder shared by the cases would keep the version file of an earlier one
        // and turn later answers to true.
        const ScratchWorkingDirectory directory;
        ASSERT_TRUE(directory.isValid());
        c.make();
        EXPECT_EQ(isInstallation("."), c.installation);
    }
}

TEST(PrintablePath, ShowsControlCharactersSoTheLogLineStaysWhole)
{
    // The literal is split after "\x7f" because a hex escape takes in all hex digits that follow,
    // and "c" is one. The NUL is added as a QChar for the reason that a literal would make it easy
    // to lose.
    EXPECT_EQ(printableLogPath(QStringLiteral("a") + QChar(u'\0') +
                               QStringLiteral("b\r\x7f"
                                              "c")),
              QStringLiteral("a\\x00b\\x0d\\x7fc"));
    // Letters beyond ASCII are no control characters and must come through unchanged.
    EXPECT_EQ(printableLogPath(QString::fromUtf8("docs/\xC3\xBC"
                                                 "ber.txt")),
              QString::fromUtf8("docs/\xC3\xBC"
                                "ber.txt"));
}

}  // namespace
}  // namespace quendix::testing
