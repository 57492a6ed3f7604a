/*
 * Drives the widget as its owner and its user would: update() hands in a teacher and perhaps new
 * school weeks, then clicks and typed keys lead to the callbacks for a new or deleted entry. The
 * tests follow three connected parts: the grid offering the weeks the teacher does not hold yet,
 * the hour and percent fields that convert into each other, and the list of existing entries. The
 * widget stores no new entry itself; it hands one over and keeps its state until the next
 * update(). The buttons for new and delete follow from this, as update() disables both and a
 * choice enables them again.
 */
#include "kit_test_helpers.h"
#include "widget_test_helpers.h"

#include <quendix/elements/default_label1.h>
#include <quendix/elements/default_line_edit1.h>
#include <quendix/elements/default_time_percent_widget.h>
#include <quendix/elements/delete_button.h>
#include <quendix/elements/open_button.h>
#include <quendix/elements/save_button.h>
#include <quendix/elements/school_week_form.h>
#include <quendix/elements/week_button.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

#include <stdexcept>

namespace quendix {
namespace {

using test::clickCell;
using test::showAndWait;

// Both ends are included, so weeksFrom(1, 12) gives 12 weeks; a first week above the last gives an
// empty list.
std::vector<int> weeksFrom(int first, int last)
{
    std::vector<int> weeks;
    for (int week = first; week <= last; ++week)
        weeks.push_back(week);
    return weeks;
}

// Parsing keeps the number type written in the text: 20.0 stays floating and 0 stays whole. The
// list rows depend on it, as they show "20.0" and "0".
WeekEntry allotment(const char* json)
{
    return WeekEntry::parse(json);
}

// Weeks 1-4 at 20 hours (a floating 20.0 and a whole-number 0 percent), weeks 7 and 9.
object_teacher sampleTeacher()
{
    // The weeks 3, 1, 2, 4 are out of order so that the tests can see the list show them as
    // stored, without sorting.
    return object_teacher("MU", "Max", "Muster",
                          {allotment(R"({"percent": 0, "hour": 20.0, "weeks": [3, 1, 2, 4]})"),
                           allotment(R"({"percent": 0.5, "hour": 23.29, "weeks": [7, 9]})")});
}

// The result follows the order of the buttons, so comparing it also checks the order of the grid.
std::vector<int> enabledWeeks(const SchoolWeekForm& form)
{
    std::vector<int> weeks;
    for (const WeekButton* button : form.week_buttons)
        if (button->isEnabled())
            weeks.push_back(button->text().toInt());
    return weeks;
}

// Returns null for a week the grid does not show. The callers use the result unchecked, so they
// may ask only for weeks in the current grid.
WeekButton* weekButton(const SchoolWeekForm& form, int week)
{
    for (WeekButton* button : form.week_buttons)
        if (button->text().toInt() == week)
            return button;
    return nullptr;
}

// Replaces the field's text by typing, as a user does: select all, erase, type.
void retype(QLineEdit& field, const QString& text)
{
    // The field changes at every step. Typing "0.25" passes through an empty text, "0", "0." and
    // "0.2", and the widget converts or ignores each of them before the final text is there. An
    // empty replacement only erases.
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Backspace);
    QTest::keyClicks(&field, text);
}

// googletest builds a new fixture for each test, so every test starts with a widget that has weeks
// 1 to 12 and no teacher.
class TimePercentWidgetTest : public ::testing::Test {
protected:
    TimePercentWidgetTest() : widget(nullptr, weeksFrom(1, 12)) { widget.resize(600, 500); }

    // Rows count in the order shown, which sorting can change. An index past the end gives a null
    // item that is dereferenced here, so check the row count first.
    QStringList row(int index) const
    {
        const QTreeWidgetItem* item = widget.listview->topLevelItem(index);
        return {item->text(0), item->text(1), item->text(2)};
    }

    DefaultTimePercentWidget widget;
};

TEST_F(TimePercentWidgetTest, StartsEmptyUntilUpdated)
{
    EXPECT_EQ(widget.teacher, std::nullopt);
    EXPECT_EQ(widget.listview->topLevelItemCount(), 0);
    EXPECT_EQ(widget.input_hour->text(), "--");
    EXPECT_EQ(widget.input_percent->text(), "--");
    EXPECT_EQ(widget.weekForm->week_buttons.size(), 12u);
    EXPECT_TRUE(enabledWeeks(*widget.weekForm).empty());
    EXPECT_TRUE(widget.all_weeks_button->isEnabled());
    EXPECT_TRUE(widget.input_hour->isEnabled());
    EXPECT_FALSE(widget.delete_button->isEnabled());
    EXPECT_FALSE(widget.new_button->isEnabled());
    EXPECT_EQ(widget.get_current_item(), std::nullopt);
    EXPECT_FALSE(widget.is_updating);
    EXPECT_EQ(widget.elements.size(), 9u);

    // The button is enabled even before the first update(), so the click really reaches its
    // handler, which has to cope with a missing teacher.
    QTest::mouseClick(widget.all_weeks_button, Qt::LeftButton);
    EXPECT_TRUE(widget.weekForm->get_weeks().empty()) << "no teacher: \"alle\" does nothing";
    EXPECT_FALSE(widget.new_button->isEnabled());
}

TEST_F(TimePercentWidgetTest, LaysOutItsParts)
{
    auto* grid = qobject_cast<QGridLayout*>(widget.layout());
    ASSERT_NE(grid, nullptr);
    // A part can be a widget or a nested layout, and the grid finds them through different
    // overloads. A layout is both a QObject and a QLayoutItem, hence the second cast to pick the
    // item overload.
    auto indexOf = [grid](QObject* part) {
        if (auto* layout = qobject_cast<QLayout*>(part))
            return grid->indexOf(static_cast<QLayoutItem*>(layout));
        return grid->indexOf(qobject_cast<QWidget*>(part));
    };
    // The grid is five columns wide. The week form fills columns 0 to 3 and leaves column 4 to the
    // button beside it; the delete button starts in column 3 and spans two, so it ends at the same
    // edge.
    const struct {
        QObject* part;
        int row, column, rowSpan, columnSpan;
    } cells[] = {
        {widget.weekForm, 0, 0, 1, 4},      {widget.all_weeks_button, 0, 4, 1, 1},
        {widget.label_hour, 1, 0, 1, 1},    {widget.input_hour, 1, 1, 1, 1},
        {widget.label_percent, 1, 2, 1, 1}, {widget.input_percent, 1, 3, 1, 1},
        {widget.new_button, 1, 4, 1, 1},    {widget.listview, 2, 0, 1, 5},
        {widget.delete_button, 3, 3, 1, 2},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.part->metaObject()->className());
        const int index = indexOf(c.part);
        // A part that is not in the grid has index -1, and asking for its position would be
        // pointless.
        ASSERT_GE(index, 0);
        int row = -1, column = -1, rowSpan = -1, columnSpan = -1;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(std::tie(row, column, rowSpan, columnSpan),
                  std::tie(c.row, c.column, c.rowSpan, c.columnSpan));
    }

    EXPECT_EQ(widget.listview->headerItem()->text(0), "Wochen");
    EXPECT_EQ(widget.listview->headerItem()->text(1), "Stunden");
    EXPECT_EQ(widget.listview->headerItem()->text(2), "Prozent");
    EXPECT_TRUE(widget.listview->isSortingEnabled());
    EXPECT_EQ(widget.listview->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(widget.listview->header()->sectionResizeMode(2), QHeaderView::ResizeToContents);
    EXPECT_EQ(widget.all_weeks_button->text(), "alle");
    EXPECT_EQ(widget.all_weeks_button->maximumWidth(), 50);
    EXPECT_EQ(widget.delete_button->text(), "-");
    EXPECT_EQ(widget.new_button->text(), "+");
    EXPECT_EQ(widget.label_hour->text(), "Stunden");
    EXPECT_EQ(widget.label_percent->text(), "Prozent");
}

TEST_F(TimePercentWidgetTest, UpdateShowsTheTeacherAndOffersItsFreeWeeks)
{
    widget.update(sampleTeacher());

    // Sorting by hours fixes the order of the rows, so that row(0) is the entry with 20.0 and
    // row(1) the one with 23.29.
    widget.listview->sortByColumn(1, Qt::AscendingOrder);
    ASSERT_EQ(widget.listview->topLevelItemCount(), 2);
    EXPECT_EQ(row(0), (QStringList{"3 1 2 4", "20.0", "0"}));
    EXPECT_EQ(row(1), (QStringList{"7 9", "23.29", "0.5"}));

    // Weeks 1 to 12 without 1, 2, 3, 4, 7 and 9, which the two entries hold.
    EXPECT_EQ(widget.calc_free_weeks(), (std::set<int>{5, 6, 8, 10, 11, 12}));
    EXPECT_EQ(enabledWeeks(*widget.weekForm), (std::vector<int>{5, 6, 8, 10, 11, 12}));
    EXPECT_TRUE(widget.weekForm->get_weeks().empty());
    // The fields start at a full position, 1.0 and 46.57 hours, whatever the teacher's entries add
    // up to.
    EXPECT_EQ(widget.input_percent->text(), "1.0");
    EXPECT_EQ(widget.input_hour->text(), "46.57");
    EXPECT_FALSE(widget.delete_button->isEnabled());
    EXPECT_FALSE(widget.new_button->isEnabled());

    // Without a teacher the list and the offered weeks are emptied, so nothing of the previous
    // teacher can be chosen.
    widget.update();
    EXPECT_EQ(widget.listview->topLevelItemCount(), 0);
    EXPECT_TRUE(enabledWeeks(*widget.weekForm).empty());
    EXPECT_EQ(widget.get_current_item(), std::nullopt);
}

TEST_F(TimePercentWidgetTest, PercentTypedGivesHours)
{
    // Hours are percent times 46.57, rounded to two decimals: 0.333 gives 15.50781 and so 15.51,
    // and 0.001 gives 0.05. A share above 1 is cut to 1 and the typed text itself is replaced, so
    // "2" ends as "1" with 46.57 hours.
    const struct {
        const char* typed;
        QString hours;
        QString percentShown;
    } cases[] = {
        {"1", "46.57", "1"},         {"1.0", "46.57", "1.0"},   {"0.5", "23.29", "0.5"},
        {"0.333", "15.51", "0.333"}, {"0.25", "11.64", "0.25"}, {"0.1", "4.66", "0.1"},
        {"0.001", "0.05", "0.001"},  {"0", "0.0", "0"},         {"2", "46.57", "1"},
        {"1.5", "46.57", "1"},
    };
    widget.update(sampleTeacher());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        retype(*widget.input_percent, c.typed);
        EXPECT_EQ(widget.input_hour->text(), c.hours);
        EXPECT_EQ(widget.input_percent->text(), c.percentShown);
        // Each field writes into the other, so is_updating must be back to false once both texts
        // have settled, also after a value was cut. If it stayed set, that would show here and not
        // only in the next case.
        EXPECT_FALSE(widget.is_updating);
    }
}

TEST_F(TimePercentWidgetTest, HoursTypedGivePercent)
{
    // The other direction divides by 46.57 and rounds to three decimals: 20 gives 0.429 and 46.5
    // gives 0.998. The way back is not exact, as 46.56 gives 1.0 but 1.0 gives 46.57. The computed
    // field must therefore not convert back, or the hours would change under the user's hands.
    const struct {
        const char* typed;
        QString percent;
        QString hoursShown;
    } cases[] = {
        {"46.57", "1.0", "46.57"}, {"46.56", "1.0", "46.56"}, {"46.5", "0.998", "46.5"},
        {"23.28", "0.5", "23.28"}, {"20", "0.429", "20"},     {"10", "0.215", "10"},
        {"0.01", "0.0", "0.01"},   {"0", "0.0", "0"},         {"50", "1.0", "46.57"},
    };
    widget.update(sampleTeacher());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        retype(*widget.input_hour, c.typed);
        EXPECT_EQ(widget.input_percent->text(), c.percent);
        EXPECT_EQ(widget.input_hour->text(), c.hoursShown);
    }
}

TEST_F(TimePercentWidgetTest, TextsSetByTheProgramConvertAndClampToo)
{
    const struct {
        const char* name;
        // A pointer to member names the field, because each case builds its own widget and no
        // field exists yet when the table is made.
        DefaultLineEdit1* DefaultTimePercentWidget::*field;
        // The percent is rounded before it is multiplied: 0.4996 becomes 0.5 and gives 23.29,
        // where the unrounded value would give 23.27. A field cut to its lower limit shows "0",
        // while the one computed from it shows "0.0". Text that yields no finite number leaves the
        // other field as it was.
        const char* text;
        QString percent;
        QString hours;
    } cases[] = {
        {"negative percent", &DefaultTimePercentWidget::input_percent, "-0.5", "0", "0.0"},
        {"negative hours", &DefaultTimePercentWidget::input_hour, "-3", "0.0", "0"},
        {"percent rounded to 3 decimals first", &DefaultTimePercentWidget::input_percent, "0.4996",
         "0.4996", "23.29"},
        {"empty hours leave the percent", &DefaultTimePercentWidget::input_hour, "", "1.0", ""},
        {"lone point", &DefaultTimePercentWidget::input_percent, ".", ".", "46.57"},
        {"placeholder", &DefaultTimePercentWidget::input_hour, "--", "1.0", "--"},
        {"not a finite number", &DefaultTimePercentWidget::input_percent, "nan", "nan", "46.57"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Unreadable text leaves the other field untouched, so a shared widget would still show
        // the result of the previous case there.
        DefaultTimePercentWidget fresh(nullptr, weeksFrom(1, 12));
        fresh.update(sampleTeacher());
        (fresh.*c.field)->setText(c.text);
        EXPECT_EQ(fresh.input_percent->text(), c.percent);
        EXPECT_EQ(fresh.input_hour->text(), c.hours);
    }
}

TEST_F(TimePercentWidgetTest, UpdateRecomputesOnlyWhenThePercentTextChanges)
{
    widget.update(sampleTeacher());
    // 46.56 hours still round to 1.0, so the percent text is the same one that update() writes.
    retype(*widget.input_hour, "46.56");
    ASSERT_EQ(widget.input_percent->text(), "1.0");

    // Writing "1.0" over "1.0" signals no change, so nothing is converted and the typed hours
    // survive the update. An owner cannot rely on update() to reset the hours in this case.
    widget.update(sampleTeacher());
    EXPECT_EQ(widget.input_hour->text(), "46.56");

    // Now the percent text differs from "1.0", so the update changes it and the hours follow.
    retype(*widget.input_percent, "0.5");
    widget.update(sampleTeacher());
    EXPECT_EQ(widget.input_hour->text(), "46.57");
}

TEST_F(TimePercentWidgetTest, AllChecksExactlyTheFreeWeeks)
{
    widget.update(sampleTeacher());
    widget.weekForm->set_weeks({1});  // a week the teacher already holds

    QTest::mouseClick(widget.all_weeks_button, Qt::LeftButton);

    // The click replaces the checked weeks and does not add to them; otherwise week 1 would still
    // be among them.
    EXPECT_EQ(widget.weekForm->get_weeks(), (std::vector<int>{5, 6, 8, 10, 11, 12}));
    EXPECT_TRUE(widget.new_button->isEnabled());
}

TEST_F(TimePercentWidgetTest, TeacherHoldingEveryWeekLeavesNothingToChoose)
{
    // Together the two entries hold weeks 1 to 12, so the set of free weeks is empty although
    // there is a teacher.
    const object_teacher busy(
        "B", "", "",
        {allotment(R"({"percent": 1.0, "hour": 46.57, "weeks": [1, 2, 3, 4, 5, 6]})"),
         allotment(R"({"percent": 1.0, "hour": 46.57, "weeks": [7, 8, 9, 10, 11, 12]})")});
    widget.update(busy);
    EXPECT_TRUE(enabledWeeks(*widget.weekForm).empty());
    QTest::mouseClick(widget.all_weeks_button, Qt::LeftButton);
    EXPECT_TRUE(widget.weekForm->get_weeks().empty());
    // The click on "alle" checked nothing, so it must not offer to create an entry either.
    EXPECT_FALSE(widget.new_button->isEnabled());
}

TEST_F(TimePercentWidgetTest, NewHandsOverAFreshEntryWithWeeksInGridOrder)
{
    std::vector<WeekEntry> received;
    widget.connect_on_new([&](const WeekEntry& entry) { received.push_back(entry); });
    const object_teacher partTime("T", "", "",
                                  {allotment(R"({"percent": 0.5, "hour": 23.29, "weeks": [31]})")});
    // Passing weeks to update() replaces the weeks 1 to 12 of the fixture. Week 31 has to be among
    // them, or looking up its button below would give null.
    widget.update(partTime, {WEEKS_HALFYEAR2.begin(), WEEKS_HALFYEAR2.end()});
    ASSERT_EQ(widget.weekForm->week_buttons.size(), 27u);
    EXPECT_FALSE(weekButton(*widget.weekForm, 31)->isEnabled()) << "held by the teacher";

    // Week 30 is clicked before week 2, yet the entry lists 2 first: the order comes from the grid
    // and not from the clicks.
    QTest::mouseClick(weekButton(*widget.weekForm, 30), Qt::LeftButton);
    EXPECT_TRUE(widget.new_button->isEnabled());
    QTest::mouseClick(weekButton(*widget.weekForm, 2), Qt::LeftButton);
    retype(*widget.input_percent, "0.5");
    QTest::mouseClick(widget.new_button, Qt::LeftButton);

    ASSERT_EQ(received.size(), 1u);
    // Comparing the dumped text also fixes the order of the keys and the form of the numbers,
    // which a comparison by value could miss.
    EXPECT_EQ(received[0].dump(), R"({"percent":0.5,"hour":23.29,"weeks":[2,30]})");
    EXPECT_TRUE(received[0]["hour"].is_number_float());
    // The new entry must be filled in a copy. If the weeks went into the template, the next entry
    // would start with them.
    EXPECT_TRUE(teacher_week()["weeks"].empty()) << "the template stays as it was";
    // The widget leaves its state to the owner's next update().
    EXPECT_EQ(widget.weekForm->get_weeks(), (std::vector<int>{2, 30}));
    EXPECT_TRUE(widget.new_button->isEnabled());
}

TEST_F(TimePercentWidgetTest, UncheckingLeavesNewEnabledForAnEmptyWeekList)
{
    std::vector<WeekEntry> received;
    widget.connect_on_new([&](const WeekEntry& entry) { received.push_back(entry); });
    widget.update(sampleTeacher());

    QTest::mouseClick(weekButton(*widget.weekForm, 5), Qt::LeftButton);
    // The second click unchecks the week again, but the button was enabled by the first and stays
    // so. Owners therefore have to expect an entry with an empty week list.
    QTest::mouseClick(weekButton(*widget.weekForm, 5), Qt::LeftButton);
    ASSERT_TRUE(widget.new_button->isEnabled());
    QTest::mouseClick(widget.new_button, Qt::LeftButton);

    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].dump(), R"({"percent":1.0,"hour":46.57,"weeks":[]})");
}

TEST_F(TimePercentWidgetTest, NewWithoutANumberHandsOverNothing)
{
    const struct {
        const char* name;
        DefaultLineEdit1* DefaultTimePercentWidget::*emptied;
    } cases[] = {
        {"hours emptied", &DefaultTimePercentWidget::input_hour},
        {"percent emptied", &DefaultTimePercentWidget::input_percent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DefaultTimePercentWidget fresh(nullptr, weeksFrom(1, 12));
        // hasFocus() is true only in the active window, so the widget has to be shown and
        // activated before the focus can be tested.
        showAndWait(fresh);
        fresh.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fresh));
        int calls = 0;
        fresh.connect_on_new([&](const WeekEntry&) { ++calls; });
        fresh.update(sampleTeacher());
        QTest::mouseClick(fresh.all_weeks_button, Qt::LeftButton);
        // Only this field is emptied; the other keeps its number, so a single missing number has
        // to be enough to hold the entry back.
        retype(*(fresh.*c.emptied), "");
        // Puts the focus somewhere else first, so the check below passes only if the click itself
        // moves the cursor to the empty field.
        fresh.new_button->setFocus();

        QTest::mouseClick(fresh.new_button, Qt::LeftButton);

        EXPECT_EQ(calls, 0);
        EXPECT_TRUE((fresh.*c.emptied)->hasFocus()) << "the cursor goes to the empty field";
    }
}

TEST_F(TimePercentWidgetTest, FailingOwnerCallbacksLeaveTheWidgetAsItWas)
{
    // The exceptions must end inside the widget. One that got out of the click would pass through
    // Qt's event handling, which is not made for it, and would end the test before the checks
    // below.
    widget.connect_on_new([](const WeekEntry&) { throw std::runtime_error("Datenbank"); });
    widget.connect_delete([](const QVariant&) { throw std::runtime_error("Datenbank"); });
    widget.update(sampleTeacher());
    QTest::mouseClick(widget.all_weeks_button, Qt::LeftButton);

    QTest::mouseClick(widget.new_button, Qt::LeftButton);
    // Enabled by hand because no cell was clicked; a click on a disabled button would never reach
    // the callback.
    widget.delete_button->setEnabled(true);
    QTest::mouseClick(widget.delete_button, Qt::LeftButton);

    // The six free weeks are still checked and the button still works, so the user can try again
    // without choosing anew.
    EXPECT_EQ(widget.weekForm->get_weeks().size(), 6u);
    EXPECT_TRUE(widget.new_button->isEnabled());
}

TEST_F(TimePercentWidgetTest, DeleteHandsOverTheColumnOfTheClickedCell)
{
    // The cells are clicked at their place on the screen, which the list has only once it is laid
    // out and shown.
    showAndWait(widget);
    for (const int column : {2, 0, 1}) {
        SCOPED_TRACE(column);
        std::vector<QVariant> received;
        // The vector lives for one pass only, so each pass has to set the callback again before it
        // clicks.
        widget.connect_delete([&](const QVariant& argument) { received.push_back(argument); });
        // Disables the delete button again, so each pass shows that the click on a cell is what
        // enables it.
        widget.update(sampleTeacher());
        ASSERT_FALSE(widget.delete_button->isEnabled());

        clickCell(*widget.listview, 1, column);
        EXPECT_TRUE(widget.delete_button->isEnabled());
        EXPECT_EQ(widget.get_current_item(), column);
        QTest::mouseClick(widget.delete_button, Qt::LeftButton);

        // The argument is the column of the click, not the row or the entry. The clicks all go to
        // row 1 and only the column varies, so the owner cannot tell from it which entry was
        // meant.
        EXPECT_EQ(received, std::vector<QVariant>{column});
    }
}

TEST_F(TimePercentWidgetTest, CallbacksAreLookedUpAtTheClick)
{
    std::vector<QString> calls;
    widget.connect_delete([&](const QVariant&) { calls.push_back("first"); });
    // Setting a callback replaces the one before and does not add to it, and the click uses the
    // one set at that moment.
    widget.connect_delete([&](const QVariant&) { calls.push_back("second"); });
    widget.update(sampleTeacher());
    widget.delete_button->setEnabled(true);
    QTest::mouseClick(widget.delete_button, Qt::LeftButton);
    EXPECT_EQ(calls, std::vector<QString>{"second"});
}

TEST_F(TimePercentWidgetTest, SetEnabledResetsThroughUpdate)
{
    widget.update(sampleTeacher());
    QTest::mouseClick(widget.all_weeks_button, Qt::LeftButton);
    retype(*widget.input_hour, "10");

    // This must be called on the widget's own type. QWidget::setEnabled is not virtual, so a call
    // through a QWidget pointer would disable the whole widget and skip the behaviour tested here.
    widget.setEnabled(false);
    // The parts have different classes, so the list needs its element type spelled out.
    for (QWidget* part : std::initializer_list<QWidget*>{
             widget.listview, widget.label_hour, widget.label_percent, widget.all_weeks_button,
             widget.input_hour, widget.input_percent, widget.delete_button, widget.new_button})
        EXPECT_FALSE(part->isEnabled()) << part->metaObject()->className();
    EXPECT_TRUE(enabledWeeks(*widget.weekForm).empty());
    EXPECT_TRUE(widget.isEnabled()) << "the widget itself stays enabled";
    EXPECT_EQ(widget.weekForm->get_weeks().size(), 6u) << "disabling checks nothing away";

    // Enabling goes through a full update with the same teacher: the checked weeks are dropped and
    // the typed 10 hours give way to 46.57. Whoever disables the widget for a moment loses the
    // user's input.
    widget.setEnabled(true);
    EXPECT_TRUE(widget.listview->isEnabled());
    EXPECT_TRUE(widget.all_weeks_button->isEnabled());
    EXPECT_TRUE(widget.input_percent->isEnabled());
    EXPECT_EQ(enabledWeeks(*widget.weekForm), (std::vector<int>{5, 6, 8, 10, 11, 12}));
    EXPECT_TRUE(widget.weekForm->get_weeks().empty());
    EXPECT_FALSE(widget.delete_button->isEnabled());
    EXPECT_FALSE(widget.new_button->isEnabled());
    EXPECT_EQ(widget.input_percent->text(), "1.0");
    EXPECT_EQ(widget.input_hour->text(), "46.57");
}

TEST_F(TimePercentWidgetTest, NewSchoolWeeksRebuildTheGrid)
{
    widget.update(sampleTeacher());
    widget.update(sampleTeacher(), {9, 10, 11, 30, 31});

    EXPECT_EQ(widget.school_weeks, (std::vector<int>{9, 10, 11, 30, 31}));
    EXPECT_EQ(widget.weekForm->week_buttons.size(), 5u);
    // Of the teacher's weeks only 9 is in the new grid, so the other four are free; held weeks
    // outside the grid do no harm.
    EXPECT_EQ(enabledWeeks(*widget.weekForm), (std::vector<int>{10, 11, 30, 31}));
    QTest::mouseClick(widget.all_weeks_button, Qt::LeftButton);
    EXPECT_EQ(widget.weekForm->get_weeks(), (std::vector<int>{10, 11, 30, 31}));

    // An empty list means that the weeks stay as they are, so it cannot be used to clear the grid.
    widget.update(sampleTeacher(), {});
    EXPECT_EQ(widget.weekForm->week_buttons.size(), 5u) << "no new weeks: the grid stays";
}

}  // namespace
}  // namespace quendix
