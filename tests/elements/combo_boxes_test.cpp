/*
 * Tests the kit's combo boxes: their style and size, the entries they offer, and when they call
 * back and with what. The callback follows changes of the current index, whether made by the user,
 * by the program or by filling and clearing the list, so many tests compare the exact sequence of
 * calls. Boxes with fixed choices already call back while being built, which is why some tests
 * clear the recorder first. The year box takes its current year from a function, so tests can fix
 * it or change it between two fillings.
 */
#include "kit_test_helpers.h"
#include "widget_test_helpers.h"

#include <quendix/elements/default_combo_box.h>
#include <quendix/elements/g8_combo_box.h>
#include <quendix/elements/half_year_combo_box.h>
#include <quendix/elements/year_combo_box.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDate>
#include <QStandardItemModel>
#include <QTest>

#include <functional>
#include <memory>

namespace quendix {
namespace {

using test::CallRecorder;
using test::expectHeight;
using test::expectWidth;
using test::KitLogCapture;

using Calls = std::vector<std::pair<QString, QVariant>>;

// Reads the entries in list order, so that a box can be compared with one expected list.
QStringList entries(const QComboBox& box)
{
    QStringList texts;
    for (int i = 0; i < box.count(); ++i)
        texts << box.itemText(i);
    return texts;
}

// The year is captured by value, so the box may call the function at any later time.
YearSource fixedYear(int year)
{
    return [year] { return year; };
}

// The style sheets are compared as text. The two kinds differ only in one blank before the first
// closing brace, "2px;}" against "2px; }", which has no effect on the look but would fail the
// comparison if they were swapped.
TEST(ComboBoxes, ApplyStyleSizeAndFont)
{
    const QString choiceSheet =
        "QComboBox { color: #181818; background-color: #e2e2e2; border-style:solid; "
        "border-width: 1px; border-color: #888888; border-radius: 2px;} "
        "QComboBox:disabled { color: #919191; background-color: #c1c1c1}";
    const QString listSheet =
        "QComboBox { color: #181818; background-color: #e2e2e2; border-style:solid; "
        "border-width: 1px; border-color: #888888; border-radius: 2px; } "
        "QComboBox:disabled { color: #919191; background-color: #c1c1c1}";
    const struct {
        const char* name;
        std::function<QComboBox*()> make;
        QString styleSheet;
        int width;
    } cases[] = {
        {"YearComboBox", [] { return new YearComboBox(); }, choiceSheet, GLOBALWIDTH},
        {"G8ComboBox", [] { return new G8ComboBox(); }, choiceSheet, GLOBALWIDTH},
        {"HalfYearComboBox is half as wide", [] { return new HalfYearComboBox(); }, choiceSheet,
         75},
        {"DefaultComboBox: blank before the first brace", [] { return new DefaultComboBox(); },
         listSheet, GLOBALWIDTH},
        {"given sizes", [] { return new DefaultComboBox(nullptr, 50, 20); }, listSheet, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The boxes are made without a parent, so the test has to own them.
        const std::unique_ptr<QComboBox> box(c.make());
        EXPECT_EQ(box->styleSheet(), c.styleSheet);
        expectWidth(*box, c.width);
        // Only the case with given sizes is 50 wide, and it is also the only one with a height of
        // 20.
        expectHeight(*box, c.width == 50 ? 20 : GLOBALHEIGHT);
        EXPECT_EQ(box->font(), GLOBALFONT());
    }
}

// A combo box makes its first entry current by itself, which moves the index from -1 to 0; further
// entries leave it there. The single call with 0 therefore means that the callback was connected
// before the entries were added. Code passing a callback must be ready for it to run before the
// constructor returns.
TEST(ChoiceComboBoxes, CallBackOnceWithZeroWhileBuilt)
{
    const struct {
        const char* name;
        std::function<QComboBox*(Callback)> make;
        QStringList entries;
    } cases[] = {
        {"G8ComboBox",
         [](Callback cb) { return new G8ComboBox(nullptr, 150, 30, GLOBALFONT(), cb); },
         {"G9", "G8"}},
        {"HalfYearComboBox",
         [](Callback cb) { return new HalfYearComboBox(nullptr, 75, 30, GLOBALFONT(), cb); },
         {"1", "2"}},
        {"YearComboBox",
         [](Callback cb) {
             return new YearComboBox(nullptr, 150, 30, GLOBALFONT(), cb, fixedYear(2023));
         },
         {"2025", "2024", "2023", "2022"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CallRecorder recorder;
        const std::unique_ptr<QComboBox> box(c.make(recorder.callback("box")));
        EXPECT_EQ(entries(*box), c.entries);
        EXPECT_EQ(box->currentIndex(), 0);
        EXPECT_EQ(recorder.calls, (Calls{{"box", 0}}));
    }
}

// The option is the index of the entry, not its text: 0 stands for "G9" and 1 for "G8", and in the
// half-year box for "1" and "2".
TEST(ChoiceComboBoxes, SetOptionsTakesZeroOrOneOnly)
{
    const struct {
        const char* name;
        int option;
        int expected;
    } cases[] = {
        {"1 picks the second entry", 1, 1},
        {"0 picks the first entry", 0, 0},
        {"2 is ignored", 2, 1},
        {"-1 is ignored", -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        G8ComboBox g8;
        HalfYearComboBox halfYear;
        // Starts from 1, not from the default 0, so that an ignored value can be told from one
        // that resets the box.
        g8.set_options(1);
        halfYear.set_options(1);
        g8.set_options(c.option);
        halfYear.set_options(c.option);
        EXPECT_EQ(g8.get_option(), c.expected);
        EXPECT_EQ(halfYear.get_option(), c.expected);
        EXPECT_EQ(g8.currentText(), c.expected == 1 ? "G8" : "G9");
        EXPECT_EQ(halfYear.currentText(), c.expected == 1 ? "2" : "1");
    }
}

TEST(ChoiceComboBoxes, UserChoiceReachesCallbackAndOption)
{
    CallRecorder recorder;
    G8ComboBox box(nullptr, GLOBALWIDTH, GLOBALHEIGHT, GLOBALFONT(), recorder.callback("g8"));
    // The key moves the selection from entry 0 to entry 1. The call with 0 expected below stems
    // from construction.
    QTest::keyClick(&box, Qt::Key_Down);
    EXPECT_EQ(box.get_option(), 1);
    EXPECT_EQ(recorder.calls, (Calls{{"g8", 0}, {"g8", 1}}));
}

// The list runs from the current year plus two down to 2022. For 2025 that is 2027 to 2022, six
// years; for 2020 the start is 2022 itself, leaving one; for 2019 it would be 2021, below the end,
// so the list is empty.
TEST(YearComboBox, OffersTwoYearsAheadDownTo2022)
{
    const struct {
        int currentYear;
        std::vector<int> years;
    } cases[] = {
        {2025, {2027, 2026, 2025, 2024, 2023, 2022}},
        {2022, {2024, 2023, 2022}},
        {2020, {2022}},
        {2019, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.currentYear);
        YearComboBox box(nullptr, GLOBALWIDTH, GLOBALHEIGHT, GLOBALFONT(), voidFunction,
                         fixedYear(c.currentYear));
        EXPECT_EQ(box.years, c.years);
        QStringList texts;
        for (const int year : c.years)
            texts << QString::number(year);
        EXPECT_EQ(entries(box), texts);
        // An empty list has no option at all; otherwise the newest year is selected first.
        if (c.years.empty())
            EXPECT_EQ(box.get_option(), std::nullopt);
        else
            EXPECT_EQ(box.get_option(), c.years.front());
    }
}

// The box reads the clock itself: the year before and after it was made bracket the one it
// read, which differ only when a new year began meanwhile.
TEST(YearComboBox, ReadsTheLocalClockByDefault)
{
    const int yearBefore = QDate::currentDate().year();
    const YearComboBox box;
    const int yearAfter = QDate::currentDate().year();
    // The preselected option is the newest year offered, two above the year read from the clock.
    EXPECT_THAT(box.get_option(), ::testing::AnyOf(yearBefore + 2, yearAfter + 2));
}

// 2021 and 2028 lie just outside the offered 2022 to 2027 and leave the selection as it was.
TEST(YearComboBox, SetOptionsSelectsOfferedYearsOnly)
{
    YearComboBox box(nullptr, GLOBALWIDTH, GLOBALHEIGHT, GLOBALFONT(), voidFunction,
                     fixedYear(2025));
    box.set_options(2021);
    EXPECT_EQ(box.get_option(), 2027);
    box.set_options(2028);
    EXPECT_EQ(box.get_option(), 2027);
    box.set_options(2023);
    EXPECT_EQ(box.get_option(), 2023);
    EXPECT_EQ(box.currentText(), "2023");

    // Having no current entry is not the same as having no years: here get_option still returns a
    // year, while it is empty only for an empty list.
    box.setCurrentIndex(-1);
    EXPECT_EQ(box.get_option(), 2022) << "no current entry: the last year offered";
}

// Refilling first clears the list, which reports -1, and then adds the years, which reports 0. The
// earlier choice of 2023 is not restored; the newest year becomes current.
TEST(YearComboBox, MakeOptionsAgainCallsBackWithMinusOneThenZero)
{
    CallRecorder recorder;
    int year = 2024;
    YearComboBox box(nullptr, GLOBALWIDTH, GLOBALHEIGHT, GLOBALFONT(), recorder.callback("year"),
                     [&year] { return year; });
    box.set_options(2023);
    // Drops the calls made by construction and by selecting 2023.
    recorder.calls.clear();

    // The source captures this variable by reference, so the refill reads 2025 and offers six
    // years, 2027 to 2022.
    year = 2025;
    box.make_options();

    EXPECT_EQ(recorder.calls, (Calls{{"year", -1}, {"year", 0}}));
    EXPECT_EQ(box.get_option(), 2027);
    EXPECT_EQ(box.count(), 6);
}

// The recorded indexes trace the whole test: 0 for the first entry, 2 as chosen, -1 for the index
// 5 that does not exist, 1 as chosen, and -1 for clearing.
TEST(DefaultComboBox, CallsBackOnlyWhenTheCurrentEntryChanges)
{
    CallRecorder recorder;
    DefaultComboBox box(nullptr, GLOBALWIDTH, GLOBALHEIGHT, GLOBALFONT(), recorder.callback("box"));
    EXPECT_TRUE(recorder.calls.empty()) << "built empty";
    EXPECT_EQ(box.get_current_index(), -1);

    box.add_to_list("a");
    box.add_to_list("b");
    box.add_to_list("c");
    EXPECT_EQ(recorder.calls, (Calls{{"box", 0}})) << "the first entry becomes current";

    box.set_current_index(2);
    // With three entries, an index past the end is not ignored but deselects, so there is no
    // current data afterwards.
    box.set_current_index(5);
    EXPECT_EQ(box.get_current_index(), -1);
    EXPECT_EQ(box.get_current_data(), std::nullopt);
    box.set_current_index(1);
    EXPECT_EQ(box.get_current_data(), "b");

    box.clear_list();
    EXPECT_EQ(box.count(), 0);
    EXPECT_EQ(box.get_current_index(), -1);
    box.clear_list();  // nothing current any more: no further call
    EXPECT_EQ(recorder.calls,
              (Calls{{"box", 0}, {"box", 2}, {"box", -1}, {"box", 1}, {"box", -1}}));
}

// The index changes three times: to 0 with the first entry, to 1 with the key, and to -1 on
// clearing. Each change reports the fixed value, so such a callback cannot tell them apart.
TEST(DefaultComboBox, OnClickArgsReplaceTheIndex)
{
    CallRecorder recorder;
    DefaultComboBox box(nullptr, GLOBALWIDTH, GLOBALHEIGHT, GLOBALFONT(), recorder.callback("box"),
                        QVariant("Zeile"));
    box.add_to_list("1");
    box.add_to_list("2");
    QTest::keyClick(&box, Qt::Key_Down);
    box.clear_list();
    EXPECT_EQ(recorder.calls, (Calls{{"box", "Zeile"}, {"box", "Zeile"}, {"box", "Zeile"}}));
}

// An entry added without the flag keeps the default brush, so only changed entries stand out in
// green.
TEST(DefaultComboBox, MarksChangedEntries)
{
    DefaultComboBox box;
    box.add_to_list("alt");
    box.add_to_list("neu", true);
    EXPECT_EQ(box.model->item(0)->background(), QBrush());
    EXPECT_EQ(box.model->item(1)->background().color(), QColor(0, 255, 0));
    EXPECT_EQ(box.model->item(1)->text(), "neu");
}

// With three entries, 3 is the first index past the end and -1 lies before the start. Both leave
// the list untouched, return false and log the index.
TEST(DefaultComboBox, RemoveFromListReportsWhatItCouldNotRemove)
{
    const struct {
        int index;
        bool removed;
        QStringList left;
    } cases[] = {
        {1, true, {"a", "c"}},
        {3, false, {"a", "b", "c"}},
        {-1, false, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        DefaultComboBox box;
        for (const char* text : {"a", "b", "c"})
            box.add_to_list(text);
        // Starts capturing after the box is filled, so that only messages of the removal are
        // compared.
        KitLogCapture log;
        EXPECT_EQ(box.remove_from_list(c.index), c.removed);
        EXPECT_EQ(entries(box), c.left);
        const QStringList expectedLog =
            c.removed ? QStringList()
                      : QStringList{QStringLiteral("Failed remove index from list. Index '%1' "
                                                   "not working")
                                        .arg(c.index)};
        // A successful removal must log nothing, hence the empty list for that case.
        EXPECT_EQ(log.debugMessages, expectedLog);
    }
}

}  // namespace
}  // namespace quendix
