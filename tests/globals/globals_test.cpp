/*
 * Checks the week lists of the two half years, the folder paths and the shared fonts against
 * literal values. The path tests depend on process state: the expected directory is read before
 * the working directory is changed, and the old one is restored before anything is compared.
 */
#include <quendix/globals/globals.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <vector>

namespace quendix {
namespace {

// Both ends are included, so 5 to 25 gives 21 weeks. `last` must not be below `first - 1`, or the
// negative size turns into a huge unsigned one.
std::vector<int> weekRange(int first, int last)
{
    std::vector<int> weeks(static_cast<std::size_t>(last - first + 1));
    std::iota(weeks.begin(), weeks.end(), first);
    return weeks;
}

TEST(HalfYearWeeks, ListTheirWeeksInOrder)
{
    EXPECT_EQ(std::vector<int>(WEEKS_HALFYEAR1.begin(), WEEKS_HALFYEAR1.end()), weekRange(5, 25));

    // The list is in numeric order, so weeks 1 to 4 stand before 30 to 52.
    std::vector<int> secondHalf = weekRange(1, 4);
    const std::vector<int> autumn = weekRange(30, 52);
    secondHalf.insert(secondHalf.end(), autumn.begin(), autumn.end());
    EXPECT_EQ(std::vector<int>(WEEKS_HALFYEAR2.begin(), WEEKS_HALFYEAR2.end()), secondHalf);
}

TEST(HalfYearWeeks, AreDisjointAndLeaveOutOnlyTheSummerWeeks)
{
    std::map<int, int> occurrences;
    for (int week : WEEKS_HALFYEAR1)
        ++occurrences[week];
    for (int week : WEEKS_HALFYEAR2)
        ++occurrences[week];

    // Reading with [] inserts missing weeks with a count of 0. The 21 + 27 listed weeks plus the
    // inserted 26 to 29 make 52 keys, and a week outside the range would be a 53rd.
    for (int week = 1; week <= 52; ++week) {
        const int expected = (week >= 26 && week <= 29) ? 0 : 1;
        EXPECT_EQ(occurrences[week], expected) << "week " << week;
    }
    EXPECT_EQ(occurrences.size(), 52u);  // nothing outside 1..52 was counted
}

TEST(FolderPaths, AreTheWorkingDirectoryAsTheSystemSpellsItWithSuffix)
{
    // Only the directory part gets native separators; the suffixes keep their forward slashes on
    // every platform.
    const QString directory = QDir::toNativeSeparators(QDir::currentPath());
    EXPECT_EQ(GLOBAL_PATH(), directory + "/res/");
    EXPECT_EQ(GLOBAL_PDF_PATH(), directory + "/pdf/");
}

// Each test runs as a process of its own, so the first call here is the first in the
// process: the paths were taken when the module was initialised, before the change.
TEST(FolderPaths, AreTakenAtInitialisationNotAtFirstUse)
{
    const QString directory = QDir::toNativeSeparators(QDir::currentPath());
    const std::filesystem::path original = std::filesystem::current_path();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    std::filesystem::current_path(elsewhere.path().toStdU16String());
    const QString resources = GLOBAL_PATH();
    const QString pdf = GLOBAL_PDF_PATH();
    // Restored before `elsewhere` is destroyed, because Windows does not remove a directory that
    // is a process's current one.
    std::filesystem::current_path(original);

    EXPECT_EQ(resources, directory + "/res/");
    EXPECT_EQ(pdf, directory + "/pdf/");
}

TEST(FolderPaths, StayAsCapturedWhenTheWorkingDirectoryChangesLater)
{
    const std::filesystem::path original = std::filesystem::current_path();
    const QString resources = GLOBAL_PATH();

    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    std::filesystem::current_path(elsewhere.path().toStdU16String());
    const QString resourcesAfterChange = GLOBAL_PATH();
    const QString pdfAfterChange = GLOBAL_PDF_PATH();
    std::filesystem::current_path(original);

    EXPECT_EQ(resourcesAfterChange, resources);
    // "/res/" and "/pdf/" are both five characters long, so chopping five leaves the bare
    // directory.
    EXPECT_EQ(pdfAfterChange.chopped(5), resources.chopped(5));  // same directory for both
}

TEST(Fonts, ExistWithoutAGuiApplication)
{
    // With an application object present, the checks below would prove nothing about fonts created
    // without one.
    ASSERT_EQ(QGuiApplication::instance(), nullptr);

    struct Expected {
        const QFont& font;
        int pointSize;
        bool bold;
    };
    for (const Expected& expected :
         {Expected{GLOBALFONT(), 10, false}, Expected{GLOBALFONT_HEADER1(), 11, true}}) {
        EXPECT_EQ(expected.font.family(), "verdana");
        EXPECT_EQ(expected.font.pointSize(), expected.pointSize);
        EXPECT_EQ(expected.font.bold(), expected.bold);
    }
}

}  // namespace
}  // namespace quendix
