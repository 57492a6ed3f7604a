// Signed files are bound to their release: a genuinely signed file of another release is
// refused, and an old signed config/version is warned about.
#include "installation_and_server.h"
#include "minisign_tool.h"
#include "update_run_capture.h"

#include <QuendixUpdater/run/updater.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFileInfo>

#include <optional>
#include <string>

namespace quendix::testing {
namespace {

// The two contents differ, so comparing the installed Quendix.exe with oldExecutable shows whether
// the published one has replaced it.
const QByteArray oldExecutable = patternBytes(1'000, 'o');
const QByteArray newExecutable = patternBytes(2'000, 'n');
// Names data/a.txt on the server and res/a.txt in the installation. The tests look at res/a.txt to
// tell an install that ran from one that was refused.
const QByteArray commands = "path::res\nfile::data/a.txt;res/a.txt;x\n";

// Starts from an installation holding the old executable and a server offering a fully signed
// release 1.5. A test then changes one signature with resign() and runs what updater() returns, so
// that signature is the only difference from a release that installs.
class ReleaseBindingTest : public SignedInstallationAndServer {
protected:
    ReleaseBindingTest() : SignedInstallationAndServer(oldExecutable) {}

    void SetUp() override
    {
        // A fatal assertion inside the base SetUp() only returns from that function. This wrapper
        // ends the present one too, before the loop uses the key and the server.
        ASSERT_NO_FATAL_FAILURE(SignedInstallationAndServer::SetUp());
        // Every file the update needs is signed here, the version file included. Only the first
        // pair spells out its type; the other braces take theirs from it.
        for (const auto& [path, content] :
             {std::pair<QString, QByteArray>{QStringLiteral("config/version"), "version=1.5"},
              {QStringLiteral("releases/1.5/update_commands"), commands},
              {QStringLiteral("releases/1.5/Quendix.exe"), newExecutable},
              {QStringLiteral("data/a.txt"), "data of 1.5"}})
            ASSERT_TRUE(key->publishSigned(server, path, content)) << key->error().toStdString();
    }

    // Signs the published file at `path` again, with `trustedComment`.
    void resign(const QString& path, const QString& trustedComment) const
    {
        // Signs the bytes that are on the server's disk now, so the signature stays genuine for
        // the content and only the trusted comment differs. The file must have been published
        // before.
        const QByteArray signature = key->signature(server.filePath(path), trustedComment);
        ASSERT_FALSE(signature.isEmpty()) << key->error().toStdString();
        // Replaces the signature that SetUp() put beside the file; the file itself is left as it
        // was.
        server.publish(path + QStringLiteral(".minisig"), signature);
    }

    // The updater trusts the fixture's own key. Asking for the base URL starts the server if it is
    // not running yet.
    Updater updater(int maxSignedAgeDays = defaultMaxSignedAgeDays) const
    {
        return Updater(server.baseUrl(), server.settings(),
                       ReleaseTrust::fromPublicKeyText(key->publicKeyLine(), maxSignedAgeDays));
    }
};

TEST_F(ReleaseBindingTest, AReleaseSignedForItsVersionInstalls)
{
    Updater run = updater();
    // The value -1 stands for a signal that never came, which a plain 0 could not be told from a
    // run without errors.
    int count = -1;
    QObject::connect(&run, &Updater::update_finished, [&](int errors) { count = errors; });
    ::testing::internal::CaptureStdout();
    run.update();
    // An empty log also shows that a release signed in the ordinary way draws no warning.
    EXPECT_EQ(withoutRunLines(::testing::internal::GetCapturedStdout()), "");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(fileContent(QStringLiteral("res/a.txt")), "data of 1.5");
    EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.5");
}

// One file whose signature is replaced, with the error count that update_finished must carry and
// the exact text the run must log.
struct ReplayCase {
    const char* name;
    const char* path;
    const char* trustedComment;
    int count;
    const char* log;
};

// GoogleTest finds this overload by the argument's namespace and shows the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const ReplayCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplayedFileTest : public ReleaseBindingTest,
                         public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(ReplayedFileTest, IsRefusedAndNothingIsInstalled)
{
    const ReplayCase& c = GetParam();
    // All other files keep their signatures for 1.5, so a refusal can only come from this one.
    resign(QString::fromLatin1(c.path), QString::fromLatin1(c.trustedComment));
    Updater run = updater();
    int count = -1;
    QObject::connect(&run, &Updater::update_finished, [&](int errors) { count = errors; });

    ::testing::internal::CaptureStdout();
    run.update();
    const std::string log = withoutRunLines(::testing::internal::GetCapturedStdout());

    EXPECT_EQ(count, c.count);
    EXPECT_EQ(log, c.log);
    // A refusal must leave the whole installation as it was: the old executable, the old version
    // file, and no data file, even when the refused file is not the one checked here.
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), oldExecutable);
    EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.0");
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("res/a.txt")));
}

// The comment "release:1.55" begins with "release:1.5", so a comparison of beginnings would accept
// it; the case demands a comparison of the whole version. A comment with no release field is
// refused just like one naming 1.4. The case names become test names, so they must be unique and
// consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Signatures, ReplayedFileTest,
    ::testing::Values(
        ReplayCase{"data_file_of_an_older_release", "data/a.txt", "path:data/a.txt release:1.4",
                   1000,
                   "signature check failed for data/a.txt: signed for another release "
                   "than 1.5\n"},
        ReplayCase{"data_file_without_release", "data/a.txt", "path:data/a.txt", 1000,
                   "signature check failed for data/a.txt: signed for another release than "
                   "1.5\n"},
        ReplayCase{"command_file_of_a_longer_version", "releases/1.5/update_commands",
                   "path:releases/1.5/update_commands release:1.55", 1000,
                   "signature check failed for releases/1.5/update_commands: signed for another "
                   "release than 1.5\n"},
        ReplayCase{"executable_of_an_older_release", "releases/1.5/Quendix.exe",
                   "path:releases/1.5/Quendix.exe release:1.4", 2000,
                   "signature check failed for releases/1.5/Quendix.exe: signed for another "
                   "release than 1.5\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each case gives the distance of the signing date from today and the configured limit; `warned`
// is false where the log must stay empty.
struct AgeCase {
    const char* name;
    std::optional<int> daysAgo;  // negative: in the future; none: no signed field
    int maxSignedAgeDays;
    bool warned;
};

void PrintTo(const AgeCase& c, std::ostream* os)
{
    *os << c.name;
}

class SignedAgeTest : public ReleaseBindingTest, public ::testing::WithParamInterface<AgeCase> {};

TEST_P(SignedAgeTest, AnImplausibleSigningDateIsWarnedAboutAndTheReleaseStillOffered)
{
    const AgeCase& c = GetParam();
    const auto utcToday = [] { return QDateTime::currentDateTimeUtc().date(); };
    QDate signedOn;
    bool offered = false;
    QString log;
    // The check reads the date of its own moment: a check that midnight (UTC) overtook after
    // the signing date was chosen is run again, which the next day leaves alone.
    for (QDate today = utcToday();;) {
        // For 181 the date lies 181 days back; for -2, addDays(2) puts it two days ahead. Without
        // a value the date is today, but it is not written into the comment.
        signedOn = today.addDays(-c.daysAgo.value_or(0));
        resign(QStringLiteral("config/version"),
               c.daysAgo
                   ? QStringLiteral("path:config/version signed:") + signedOn.toString(Qt::ISODate)
                   : QStringLiteral("path:config/version"));
        // Each pass makes a new updater and connects it again, so nothing of an earlier pass
        // reaches the one whose result is kept.
        Updater check = updater(c.maxSignedAgeDays);
        QObject::connect(&check, &Updater::get_version,
                         [&](double, double, bool available) { offered = available; });

        ::testing::internal::CaptureStdout();
        check.check_for_updates();
        log = QString::fromStdString(withoutRunLines(::testing::internal::GetCapturedStdout()));
        const QDate checkedOn = utcToday();
        // An unchanged date means the check saw the same day that signedOn was counted from.
        // Otherwise the pass is repeated from the new day, and `log`, `offered` and `signedOn` are
        // overwritten together.
        if (checkedOn == today)
            break;
        today = checkedOn;
    }

    // Holds for every case: an implausible date leads to a warning, not to a refusal.
    EXPECT_TRUE(offered);
    if (!c.warned) {
        EXPECT_EQ(log, QString());
    } else if (!c.daysAgo) {
        // The case without a date has to be sorted out before the branches below, which
        // dereference daysAgo.
        EXPECT_EQ(log, QStringLiteral("warning: the signature of config/version carries no "
                                      "signing date (signed:YYYY-MM-DD)\n"));
    } else if (*c.daysAgo < 0) {
        // The sign is turned for the text, so -2 is expected as "2 days in the future".
        EXPECT_EQ(log, QStringLiteral("warning: config/version was signed on %1, %2 days in the "
                                      "future (more than 1): its age cannot be judged, and the "
                                      "release server may be holding back newer releases\n")
                           .arg(signedOn.toString(Qt::ISODate))
                           .arg(-*c.daysAgo));
    } else {
        // With 181 and a limit of 180 the line reads "181 days ago (more than 180)"; 180 itself
        // draws no warning.
        EXPECT_EQ(log, QStringLiteral("warning: config/version was signed on %1, %2 days ago "
                                      "(more than %3): the release server may be holding back "
                                      "newer releases\n")
                           .arg(signedOn.toString(Qt::ISODate))
                           .arg(*c.daysAgo)
                           .arg(c.maxSignedAgeDays));
    }
}

// A signer's calendar day may run a day ahead of UTC's; a date further ahead would keep a
// replayed version file from ever looking old.
INSTANTIATE_TEST_SUITE_P(Ages, SignedAgeTest,
                         ::testing::Values(AgeCase{"today", 0, 180, false},
                                           AgeCase{"at_the_limit", 180, 180, false},
                                           AgeCase{"a_day_past_the_limit", 181, 180, true},
                                           AgeCase{"a_short_configured_limit", 10, 5, true},
                                           AgeCase{"years_ago", 3000, 180, true},
                                           AgeCase{"tomorrow", -1, 180, false},
                                           AgeCase{"two_days_ahead", -2, 180, true},
                                           AgeCase{"decades_ahead", -27000, 180, true},
                                           AgeCase{"no_signing_date", std::nullopt, 180, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quendix::testing
