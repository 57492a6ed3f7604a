/*
 * Checks how version numbers are read, written, compared and turned into release addresses. The
 * first tests call plain functions with tables of inputs; the later ones run an Updater in a
 * scratch working directory against a test server and look at the emitted signal and the log
 * lines. A version is a double throughout, so text such as 1.10 is the number 1.1, and 0.0 stands
 * for a version that could not be read. The Updater here lives on the test's own thread, so
 * check_for_updates has delivered its signal by the time it returns.
 */
#include "release_server.h"
#include "scratch_directory.h"
#include "standard_output_capture.h"

#include <QuendixUpdater/release/release_repository.h>
#include <QuendixUpdater/run/updater.h>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonObject>
#include <QUrl>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace quendix::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Converted to std::string so that gtest prints readable text when a comparison fails.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

TEST(VersionText, IsTheShortestDecimalWithPointZeroOnWholeNumbers)
{
    // 1.10 and 1.1 are the same double, so the trailing zero cannot survive. 0.1 + 0.2 is not the
    // double nearest to 0.3 and needs all its digits to read back as the same number, so the text
    // must not be rounded.
    const std::pair<double, const char*> cases[] = {
        {1.5, "1.5"},
        {2.0, "2.0"},
        {1.10, "1.1"},
        {1.05, "1.05"},
        {0.0, "0.0"},
        {10.0, "10.0"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& [version, text] : cases)
        EXPECT_EQ(utf8(versionText(version)), text) << version;
    // The content has no line end, which matters when it is read back: see the row "version\n" in
    // the local table.
    EXPECT_EQ(utf8(versionFileContent(versionText(2.0))), "version=2.0");
}

struct VersionCase {
    const char* content;
    double version;
    // Counts version lines whose value is no usable number. Content without any version line gives
    // 0 here, together with version 0.0.
    int unreadableValues;
};

TEST(LocalVersionFile, TakesTheLastReadableVersionLine)
{
    // The file is read line by line, with "\r", "\n" or both as line end, and a later readable
    // line replaces an earlier one. An unreadable line is only counted: "version=1.5\nversion=abc"
    // gives 1.5 with a count of 1. The key must match exactly, in case and without spaces, while
    // spaces around the value are dropped. Underscores in a number are skipped, so "1_5" is 15.
    const VersionCase cases[] = {
        {"version=1.5", 1.5, 0},
        {"version=1.10", 1.1, 0},
        {"version=2", 2.0, 0},
        {"version=1.4\nversion=1.5", 1.5, 0},
        {"version=1.5\nversion=abc", 1.5, 1},
        {"version=1.5\r\nversion=1.6\r\n", 1.6, 0},
        {"other=3\rversion=1.7\r", 1.7, 0},
        {"version=1.5=extra", 1.5, 0},
        {"version= 1.5 \n", 1.5, 0},
        {"version=1_5", 15.0, 0},
        {"version=1.2.3", 0.0, 1},
        {"version=1,5", 0.0, 1},
        {"version=inf", 0.0, 1},  // would outrank every later release
        {"version=1.5\nversion=-Infinity", 1.5, 1},
        {"version=NaN", 0.0, 1},
        {"version=\n", 0.0, 1},
        {"version", 0.0, 1},    // a version line without a value
        {"version\n", 0.0, 0},  // with its line end the key is "version\n": no version line
        {"version = 1.5", 0.0, 0},
        {"Version=1.5", 0.0, 0},
        {" version=1.5", 0.0, 0},
        {"", 0.0, 0},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.content);
        const VersionReading reading = readLocalVersionFile(QString::fromUtf8(c.content));
        EXPECT_EQ(reading.version, c.version);
        EXPECT_EQ(reading.unreadableValues, c.unreadableValues);
    }
}

TEST(RemoteVersionFile, MustStartWithVersionAndHoldOnlyTheNumber)
{
    // Stricter than the local file: the content must begin with the key, and all that follows up
    // to the next "=" must be one number, apart from white space at its end. A wrong beginning
    // gives a count of 0, as for an HTML error page; a right beginning with a bad value gives 1.
    const VersionCase cases[] = {
        {"version=1.6", 1.6, 0},
        {"version=1.6\n", 1.6, 0},
        {"version=1.6\r\n", 1.6, 0},
        {"version=1.10", 1.1, 0},
        {"version=1.6\nchannel=beta", 0.0, 1},  // the value runs to the next "="
        {"version=1.6\n# released today", 0.0, 1},
        {"version=1,5", 0.0, 1},
        {"version=inf\n", 0.0, 1},
        {"version=nan", 0.0, 1},
        {"version", 0.0, 1},
        {" version=1.6", 0.0, 0},
        {"\nversion=1.6", 0.0, 0},
        {"<html>Not Found</html>", 0.0, 0},
        {"", 0.0, 0},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.content);
        const VersionReading reading = readRemoteVersionFile(QString::fromUtf8(c.content));
        EXPECT_EQ(reading.version, c.version);
        EXPECT_EQ(reading.unreadableValues, c.unreadableValues);
    }
}

TEST(RemotePaths, OnlyPlainPathsBelowTheRepositoryRootAreAccepted)
{
    // A path is refused when one of its segments is "." or "..", also after decoding:
    // "data/%2E./x" becomes "data/../x". Dots inside a longer name are fine, so "a..b" and "c."
    // pass, and "a%2etxt" passes because it decodes to the ordinary name "a.txt". Backslashes,
    // plain or escaped, and a null character are refused.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("data/a.txt"), true},
        {QStringLiteral(".hidden/a..b/c."), true},
        {QStringLiteral("a b/ü#1.txt"), true},
        {QStringLiteral("../secret"), false},
        {QStringLiteral("data/../../x"), false},
        {QStringLiteral("data/.."), false},
        {QStringLiteral("./data/a.txt"), false},
        {QStringLiteral("data/./a.txt"), false},
        {QStringLiteral("data\\..\\x"), false},
        {QStringLiteral("data/a") + QChar(u'\0') + QStringLiteral(".txt"), false},
        // A server may decode escapes before it resolves the path.
        {QStringLiteral("data/%2e%2e/x"), false},
        {QStringLiteral("data/%2E./x"), false},
        {QStringLiteral("%2e/data/a.txt"), false},
        {QStringLiteral("data/..%2Fsecret"), false},
        {QStringLiteral("data%2f..%2fx"), false},
        {QStringLiteral("data%5c..%5Cx"), false},
        {QStringLiteral("data/a%2etxt"), true},
        {QStringLiteral("data/a%20b.txt"), true},
    };
    for (const auto& [path, plain] : cases)
        EXPECT_EQ(isPlainRepositoryPath(path), plain) << utf8(path);
}

TEST(ReleaseAddresses, AppendTheRawFilePathsToTheBaseUrl)
{
    // The base address has no slash at its end; the fixed part and the path are joined to it with
    // one.
    const ReleaseAddresses addresses(QStringLiteral("https://git.example.org/q/releases"));
    EXPECT_EQ(utf8(addresses.repositoryFile(ReleaseAddresses::remoteVersionFilePath())),
              "https://git.example.org/q/releases/raw/branch/master/config/version");
    // The folder name is the version's text, so 1.5 leads to releases/1.5 and the whole number 2.0
    // to releases/2.0, not releases/2.
    const Release release = ReleaseAddresses::release(1.5);
    EXPECT_EQ(release.text, QStringLiteral("1.5"));
    EXPECT_EQ(utf8(addresses.repositoryFile(release.commandsPath)),
              "https://git.example.org/q/releases/raw/branch/master/releases/1.5/update_commands");
    EXPECT_EQ(utf8(addresses.repositoryFile(ReleaseAddresses::release(2.0).executablePath)),
              "https://git.example.org/q/releases/raw/branch/master/releases/2.0/Quendix.exe");
    EXPECT_EQ(
        utf8(addresses.repositoryFile(release.executableFormsPath)),
        "https://git.example.org/q/releases/raw/branch/master/releases/1.5/Quendix.exe.forms");
    EXPECT_EQ(utf8(addresses.repositoryFile(QStringLiteral("res/logo.png"))),
              "https://git.example.org/q/releases/raw/branch/master/res/logo.png");
}

TEST(ReleaseAddresses, PercentEncodeWhatAUrlPathCannotHold)
{
    // A "%" followed by two hex digits counts as an escape already made and stays, in its own
    // letter case. Any other "%" becomes "%25": in "50%2.txt" the "2." is no hex pair, so the
    // result is "50%252.txt". "#" and "?" must be escaped, or they would start the fragment or
    // query. The literal with \xC3\xBC is split because the "be" after it would be read as more
    // hex digits.
    const std::pair<const char*, const char*> cases[] = {
        {"dir/file-1_~.txt", "dir/file-1_~.txt"},
        {"a b.txt", "a%20b.txt"},
        {"x#1?.txt", "x%231%3F.txt"},
        {"50%.txt", "50%25.txt"},
        {"a%20b.txt", "a%20b.txt"},
        {"%c3%bcber.pdf", "%c3%bcber.pdf"},
        {"50%2.txt", "50%252.txt"},
        {"50%zz.txt", "50%25zz.txt"},
        {"end%4", "end%254"},
        {"\xC3\xBC"
         "ber.pdf",
         "%C3%BCber.pdf"},
        {"tab\there", "tab%09here"},
        {"a\"<>\\^`{|}", "a%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"keep!$&'()*+,=:@", "keep!$&'()*+,=:@"},
    };
    for (const auto& [path, encoded] : cases)
        EXPECT_EQ(utf8(encodeUrlPath(QString::fromUtf8(path))), encoded) << path;
}

// No server listens here.
const QString unreachable = QStringLiteral("https://127.0.0.1:1");

// get_current_version, get_new_version and check_for_updates against real files and a
// real server; "error floating" lines land on standard output (the error log).
class VersionCheckTest : public ::testing::Test {
protected:
    // The server starts with the first test that asks for its address.
    void SetUp() override { ASSERT_TRUE(directory.isValid()); }

    // The versions start at -1, which no case expects, so a signal that was not emitted cannot
    // pass for a reading of 0.0.
    struct Check {
        double current = -1;
        double released = -1;
        bool update = false;
        int emitted = 0;
        std::string log;
    };

    // Runs one complete check and returns what it emitted and logged. A null localFile means no
    // version file; the old one is removed then, since one test calls this several times in the
    // same directory.
    Check check(const char* localFile, const char* remoteFile)
    {
        if (localFile)
            writeFile(QStringLiteral("version"), localFile);
        else
            QFile::remove(QStringLiteral("version"));
        server.publishVersion(remoteFile);
        EXPECT_FALSE(server.baseUrl().isEmpty()) << server.startError().toStdString();
        Updater updater(server.baseUrl(), server.settings());
        Check result;
        QObject::connect(&updater, &Updater::get_version,
                         [&](double current, double released, bool update) {
                             // The old count is read while the new value is being built, before
                             // the assignment replaces the struct, so repeated signals add up. The
                             // log is cleared here and filled in once the check has returned.
                             result = {current, released, update, result.emitted + 1, {}};
                         });
        result.log = standardOutputOf([&] { updater.check_for_updates(); });
        return result;
    }

    ScratchWorkingDirectory directory;
    ReleaseServer server;
};

TEST_F(VersionCheckTest, OffersAnUpdateOnlyWhenTheReleasedNumberIsGreater)
{
    struct Case {
        const char* local;
        const char* remote;
        double current;
        double released;
        bool update;
        const char* log;
    };
    // The comparison is numeric: 1.10 is 1.1 and loses to an installed 1.9. Each unreadable value
    // logs one "error floating", so the row with a bad line in both files has two, followed by the
    // reason for having no released version. " version=1.6" is no version line at all and
    // therefore logs only the reason.
    const Case cases[] = {
        {"version=1.9", "version=1.10", 1.9, 1.1, false, ""},
        {"version=1.10", "version=1.9\n", 1.1, 1.9, true, ""},
        {nullptr, "version=1.5", 0.0, 1.5, true, ""},
        {"version=1.5", "version=1.5", 1.5, 1.5, false, ""},
        {"version=1.5\nversion=abc", "version=1.6\nchannel=beta", 1.5, 0.0, false,
         "error floating\nerror floating\nversion check failed: unreadable version\n"},
        {"version", "version=2", 0.0, 2.0, true, "error floating\n"},
        {"version = 1.5", " version=1.6", 0.0, 0.0, false,
         "version check failed: unreadable version\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.local ? c.local : "<no file>") + " / " + c.remote);
        const Check result = check(c.local, c.remote);
        // Exactly one signal is due for each check, also when it fails; the window leaves its
        // searching state on that answer.
        EXPECT_EQ(result.emitted, 1);
        EXPECT_EQ(result.current, c.current);
        EXPECT_EQ(result.released, c.released);
        EXPECT_EQ(result.update, c.update);
        EXPECT_EQ(result.log, c.log);
    }
}

// Only a regular file is read as the installed version: the check neither waits on a FIFO
// nor reads a device without end, and what stands there instead reads as 0.0 with its line.
TEST_F(VersionCheckTest, AVersionThatIsNoSmallRegularFileReadsAsZeroWithItsLine)
{
    const std::string noRegularFile = "installed version unknown: version is no regular file\n";
    // Holds a readable version on purpose: if the link to it were followed, the check would report
    // 9 and not 0.0.
    const fs::path outside = fs::path(directory.outsidePath().toStdString()) / "version";
    writeFile(QString::fromStdString(outside.string()), "version=9");
    const struct {
        const char* name;
        std::function<void()> make;
        std::string log;
    } cases[] = {
        {"fifo", [] { ASSERT_EQ(::mkfifo("version", 0644), 0); }, noRegularFile},
        {"link to a device", [] { fs::create_symlink("/dev/zero", "version"); }, noRegularFile},
        {"link out of the installation", [&] { fs::create_symlink(outside, "version"); },
         noRegularFile},
        {"folder", [] { fs::create_directory("version"); }, noRegularFile},
        {"oversized",
         [] { writeFile(QStringLiteral("version"), "version=1.5" + QByteArray(4096, ' ')); },
         "installed version unknown: version is larger than 4096 bytes\n"},
    };
    server.publishVersion("version=1.5");
    // The oversized row is 11 bytes of text plus 4096 spaces, 4107 in all. Spaces after a value
    // are dropped when it is read, so without the size limit it would count as 1.5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous row left. For a link this removes the link and not its target,
        // and the folder can go because it is empty.
        fs::remove("version");
        c.make();
        Updater updater(server.baseUrl(), server.settings());
        std::vector<double> installed;
        QObject::connect(&updater, &Updater::get_version,
                         [&](double current, double, bool) { installed.push_back(current); });

        EXPECT_EQ(standardOutputOf([&] { updater.check_for_updates(); }), c.log);
        EXPECT_EQ(installed, std::vector<double>{0.0});
    }
}

TEST_F(VersionCheckTest, AFailureResponseOrAnUnreachableServerGivesZero)
{
    // A readable version is published first, so the 0.0 below can come only from the failure
    // status.
    server.publishVersion("version=3.0");
    server.setFault(QStringLiteral("config/version"), {{"status", 500}});
    EXPECT_EQ(Updater(server.baseUrl(), server.settings()).get_new_version(), 0.0);
    EXPECT_EQ(Updater(QStringLiteral("https://127.0.0.1:1"), server.settings()).get_new_version(),
              0.0);
}

TEST_F(VersionCheckTest, ACheckWithoutAReleasedVersionLogsOneLineWithTheReason)
{
    const struct {
        const char* name;
        QJsonObject fault;
        QString baseUrl;  // empty: the test server
        const char* log;
    } cases[] = {
        {"failure status", {{"status", 404}}, {}, "version check failed: status 404\n"},
        {"endless body", {{"endless", true}}, {}, "version check failed: too large\n"},
        {"nobody listens",
         {},
         QStringLiteral("https://127.0.0.1:1"),
         "version check failed: connect failed to 127.0.0.1:1: Connection refused\n"},
    };
    // The installed version is readable and adds no line of its own, which leaves the log with the
    // reason for the failed request alone.
    writeFile(QStringLiteral("version"), "version=1.0");
    server.publishVersion("version=3.0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.setFault(QStringLiteral("config/version"), c.fault);
        Updater updater(c.baseUrl.isEmpty() ? server.baseUrl() : c.baseUrl, server.settings());
        std::vector<double> released;
        QObject::connect(&updater, &Updater::get_version,
                         [&](double, double r, bool) { released.push_back(r); });
        const std::string log = standardOutputOf([&] { updater.check_for_updates(); });

        EXPECT_EQ(log, c.log);
        // The signal still comes once, with 0.0 as the released version, so a receiver is not left
        // waiting.
        EXPECT_EQ(released, std::vector<double>{0.0});
    }
}

TEST_F(VersionCheckTest, ChangeVersionFileWritesTheVersionTextWithoutLineEnd)
{
    // The second line is there to show that the file is replaced as a whole and not edited:
    // "other=x" is gone afterwards.
    writeFile(QStringLiteral("version"), "version=1.0\nother=x\n");
    const Updater updater(unreachable, HttpsSettings{});

    ASSERT_TRUE(updater.change_version_file(2.0));
    EXPECT_EQ(fileContent(QStringLiteral("version")), "version=2.0");
    EXPECT_EQ(updater.get_current_version(), 2.0);
    // The version file is the only entry left, so writing it must not leave a temporary file
    // behind.
    EXPECT_EQ(ScratchWorkingDirectory::entries(), QStringList{QStringLiteral("version")});
}

TEST_F(VersionCheckTest, ChangeVersionFileFailsWithoutTouchingWhatStandsInTheWay)
{
    // A folder with content stands where the file should go; it can be neither overwritten as a
    // file nor removed as an empty folder.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("version/inner")));
    EXPECT_FALSE(Updater(unreachable, HttpsSettings{}).change_version_file(2.0));
    // The extra parentheses are needed because the preprocessor would split the braced list at its
    // comma into two macro arguments.
    EXPECT_EQ(ScratchWorkingDirectory::entries(),
              (QStringList{QStringLiteral("version"), QStringLiteral("version/inner")}));
}

// The real limits, but for a short connect limit: only it can end the check with a server that
// never answers, and the check's line names it.
TEST(VersionCheckLimits, AServerThatNeverAnswersGivesZeroOnceTheConnectLimitPasses)
{
    const ReleaseServer server = ReleaseServer::silent();
    ASSERT_FALSE(server.baseUrl().isEmpty()) << server.startError().toStdString();
    HttpsSettings limits;
    // Taken from the server's settings so that trust in its certificate is set up as in the other
    // tests, while the remaining limits keep their defaults.
    limits.caCertificates = server.settings().caCertificates;
    limits.connectTimeout = 1s;
    Updater updater(server.baseUrl(), limits);
    std::vector<double> released;
    QObject::connect(&updater, &Updater::get_version,
                     [&](double, double r, bool) { released.push_back(r); });

    const std::string log = standardOutputOf([&] { updater.check_for_updates(); });

    EXPECT_EQ(released, std::vector<double>{0.0});
    // The authority is host and port, the form in which the log line names the server.
    EXPECT_EQ(log, "version check failed: connect timeout to " +
                       QUrl(server.baseUrl()).authority().toStdString() + "\n");
}

}  // namespace
}  // namespace quendix::testing
