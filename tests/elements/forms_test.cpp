/*
 * Exercises the delete and error-report forms and the week and class-year button grids through
 * simulated mouse and key events. The answer forms are built with a callback, clicked and checked
 * for the answer, for still being visible while the callback runs and for being hidden afterwards.
 * The grids are read back through their public button lists, their layout cells and their getters,
 * which shows that checked and enabled states are independent and that only user clicks reach the
 * callback. Buttons of a grid start disabled, so a test that clicks one has to call
 * setEnabled(true) first. Rebuilding a grid leaves the old buttons to deferred deletion, which a
 * test has to trigger itself.
 */
#include "kit_test_helpers.h"
#include "widget_test_helpers.h"

#include <quendix/elements/class_year_form.h>
#include <quendix/elements/default_label1.h>
#include <quendix/elements/default_text_edit1.h>
#include <quendix/elements/delete_button.h>
#include <quendix/elements/delete_form.h>
#include <quendix/elements/delete_form2.h>
#include <quendix/elements/error_mail_widget.h>
#include <quendix/elements/school_week_form.h>
#include <quendix/elements/standard_button.h>
#include <quendix/elements/week_button.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <set>

namespace quendix {
namespace {

using test::CallRecorder;
using test::expectHeight;
using test::expectWidth;
using test::showAndWait;

using Calls = std::vector<std::pair<QString, QVariant>>;

// deleteLater() only posts an event, which normally waits until control returns to an event loop.
// The tests run without such a loop, so the events are sent here by type; the null receiver covers
// the pending deletions of all objects.
void runDeferredDeletions()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Keeps the order of the buttons, so comparing the result checks the arrangement as well as the
// labels.
std::vector<QString> texts(const std::vector<WeekButton*>& buttons)
{
    std::vector<QString> result;
    for (const WeekButton* button : buttons)
        result.push_back(button->text());
    return result;
}

// Row and column of `widget` in `grid`; (-1, -1) when it is not there.
std::pair<int, int> cellOf(QGridLayout& grid, QWidget* widget)
{
    const int index = grid.indexOf(widget);
    if (index < 0)
        return {-1, -1};
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid.getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return {row, column};
}

// An answer form and the visibility its callback saw.
struct AnswerCase {
    const char* name;
    // Returns the base type so that three unrelated form classes fit one table. The static_cast in
    // `button` is unchecked, so both lambdas of a row must name the same class.
    std::function<QWidget*(Callback)> make;
    std::function<QAbstractButton*(QWidget*)> button;
    bool answer;
};

TEST(AnswerForms, CallBackWithTheAnswerBeforeHiding)
{
    const AnswerCase cases[] = {
        {"DeleteForm2 Löschen", [](Callback cb) { return new DeleteForm2(nullptr, "Frage", cb); },
         [](QWidget* f) { return static_cast<DeleteForm2*>(f)->button1; }, true},
        {"DeleteForm2 Abbrechen", [](Callback cb) { return new DeleteForm2(nullptr, "Frage", cb); },
         [](QWidget* f) { return static_cast<DeleteForm2*>(f)->button2; }, false},
        {"DeleteForm Löschen", [](Callback cb) { return new DeleteForm(nullptr, "Titel", cb); },
         [](QWidget* f) { return static_cast<DeleteForm*>(f)->button1; }, true},
        {"DeleteForm Abbrechen", [](Callback cb) { return new DeleteForm(nullptr, "Titel", cb); },
         [](QWidget* f) { return static_cast<DeleteForm*>(f)->button2; }, false},
        {"ErrorMailWidget Senden",
         [](Callback cb) { return new ErrorMailWidget(nullptr, "Bericht", cb); },
         [](QWidget* f) { return static_cast<ErrorMailWidget*>(f)->button1; }, true},
        {"ErrorMailWidget Abbrechen",
         [](Callback cb) { return new ErrorMailWidget(nullptr, "Bericht", cb); },
         [](QWidget* f) { return static_cast<ErrorMailWidget*>(f)->button2; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Captured by reference and still null while the form is being built. The callback may
        // therefore run only after the assignment below; a call from a constructor would
        // dereference null.
        QWidget* form = nullptr;
        std::vector<std::pair<QVariant, bool>> answers;  // answer, form visible meanwhile
        std::unique_ptr<QWidget> owner(c.make(
            [&](const QVariant& answer) { answers.emplace_back(answer, form->isVisible()); }));
        form = owner.get();
        showAndWait(*form);

        QTest::mouseClick(c.button(form), Qt::LeftButton);

        // One pair proves both the single call and the order: {false, true} for an Abbrechen
        // button means the answer was false and the form had not been hidden yet when it arrived.
        EXPECT_EQ(answers, (std::vector<std::pair<QVariant, bool>>{{c.answer, true}}));
        EXPECT_FALSE(form->isVisible());
        // Shown again, the form answers again.
        showAndWait(*form);
        // `answers` is not cleared in between, so the expected size of 2 is the first click plus
        // this one.
        QTest::mouseClick(c.button(form), Qt::LeftButton);
        EXPECT_EQ(answers.size(), 2u);
    }
}

TEST(DeleteForm2, StartsHiddenWithItsQuestionBesideTheButtons)
{
    QWidget owner;
    DeleteForm2 form(&owner);
    // The owner is not shown, so isVisible() would be false for any child. isHidden() is true here
    // only because the form hid itself.
    EXPECT_TRUE(form.isHidden());
    EXPECT_EQ(form.styleSheet(), "background-color:#bd9f9f;");
    EXPECT_TRUE(form.autoFillBackground());
    // Qt paints a style sheet background on a plain QWidget subclass only when this attribute is
    // set; without it the colour above might not appear.
    EXPECT_TRUE(form.testAttribute(Qt::WA_StyledBackground));
    EXPECT_EQ(form.label->text(), "Löschen");
    EXPECT_EQ(form.label->stylesheet, "color: #383838;background-color: #bd9f9f;");
    EXPECT_EQ(form.button1->text(), "Löschen");
    EXPECT_EQ(form.button2->text(), "Abbrechen");
    expectHeight(*form.button1, 60);
    expectHeight(*form.button2, 60);

    const auto* layout = qobject_cast<QHBoxLayout*>(form.layout());
    // An assertion that ends the test, because the lines below dereference the layout and its
    // items.
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->count(), 3);
    EXPECT_EQ(layout->itemAt(0)->widget(), form.label);
    EXPECT_EQ(layout->itemAt(1)->widget(), form.button1);
    EXPECT_EQ(layout->itemAt(2)->widget(), form.button2);

    // The question can be replaced after construction, so one form can serve for different items.
    form.set_label("Lehrkraft MU löschen?");
    EXPECT_EQ(form.label->text(), "Lehrkraft MU löschen?");
}

TEST(DeleteForm, IsAWindowOfItsOwnThatStaysClosedUntilShown)
{
    // Without a parent the widget is a top-level window, which is why it has a title and a screen
    // position: x 300, y 300, width 400, height 200.
    DeleteForm form;
    EXPECT_EQ(form.windowTitle(), "Löschen");
    EXPECT_EQ(form.geometry(), QRect(300, 300, 400, 200));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.styleSheet(), "background-color:red;");
    const auto* layout = qobject_cast<QVBoxLayout*>(form.layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->itemAt(0)->widget(), form.button1);
    EXPECT_EQ(layout->itemAt(1)->widget(), form.button2);
    expectHeight(*form.button2, 60);
}

TEST(ErrorMailWidget, HoldsAnEditableReportBesideBottomAlignedButtons)
{
    ErrorMailWidget form;
    EXPECT_EQ(form.text->toPlainText(), "--");
    EXPECT_EQ(form.label->text(), "Folgendes ist schief gelaufen:");
    EXPECT_EQ(form.label->stylesheet, "color: white;background-color:transparent;");
    EXPECT_EQ(form.button1->text(), " Senden ");
    EXPECT_EQ(form.button2->text(), " Abbrechen ");
    EXPECT_EQ(form.windowTitle(), "Fehlerbericht senden");
    // Expanding lets the report take the spare width beside the two buttons.
    EXPECT_EQ(form.text->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    const auto* layout = qobject_cast<QHBoxLayout*>(form.layout());
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->count(), 3);
    // Item 0 is a nested layout, not a widget: the label stands above the text there, while the
    // buttons are items 1 and 2 of the outer row.
    const QLayout* report = layout->itemAt(0)->layout();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->itemAt(0)->widget(), form.label);
    EXPECT_EQ(report->itemAt(1)->widget(), form.text);
    EXPECT_EQ(layout->itemAt(1)->alignment(), Qt::AlignBottom);
    EXPECT_EQ(layout->itemAt(2)->alignment(), Qt::AlignBottom);

    std::vector<QString> reports;
    // The lambda names the object that is still being initialised. This works because it reads the
    // text only on a click, after construction has finished.
    ErrorMailWidget withOwner(nullptr, "Fehlerbericht senden", [&](const QVariant&) {
        reports.push_back(withOwner.text->toPlainText());
    });
    // Emptied first so that the typed word is the whole report and does not join the default text.
    withOwner.text->clear();
    QTest::keyClicks(withOwner.text, "Absturz");
    QTest::mouseClick(withOwner.button1, Qt::LeftButton);
    // The callback receives just the answer, so the owner fetches the report from the form; the
    // text must not be cleared before the callback has run.
    EXPECT_EQ(reports, std::vector<QString>{"Absturz"}) << "the text stays for the owner";
}

TEST(SchoolWeekForm, DefaultsToFiftyTwoWeeksTenToARow)
{
    QWidget owner;
    auto* form = new SchoolWeekForm(&owner);
    QVBoxLayout layout(&owner);
    layout.addLayout(form);

    ASSERT_EQ(form->week_buttons.size(), 52u);
    EXPECT_EQ(form->count(), 52);
    // Ten buttons fill a row, so index 37 carries the text "38" and sits in row 3, column 7.
    for (int n = 0; n < 52; ++n) {
        SCOPED_TRACE(n);
        WeekButton* button = form->week_buttons[static_cast<std::size_t>(n)];
        EXPECT_EQ(button->text(), QString::number(n + 1));
        EXPECT_EQ(cellOf(*form, button), std::make_pair(n / 10, n % 10));
        EXPECT_FALSE(button->isEnabled());
        EXPECT_FALSE(button->isChecked());
        EXPECT_EQ(button->parentWidget(), &owner);
    }
    // The last week, 52, has index 51 and lands in row 5, column 1, leaving the sixth row mostly
    // empty.
    EXPECT_EQ(cellOf(*form, form->week_buttons[51]), std::make_pair(5, 1));
    EXPECT_TRUE(form->get_weeks().empty());
}

TEST(SchoolWeekForm, UserClicksCheckAndCallBackProgramChangesDoNot)
{
    QWidget owner;
    CallRecorder recorder;
    // Deliberately unsorted: the buttons must keep the order of the list, and get_weeks() follows
    // that order too.
    auto* form = new SchoolWeekForm(&owner, recorder.callback("week"), {5, 3, 8});
    QVBoxLayout layout(&owner);
    layout.addLayout(form);
    EXPECT_EQ(texts(form->week_buttons), (std::vector<QString>{"5", "3", "8"}));

    // The buttons start disabled, and Qt does not deliver mouse clicks to disabled widgets.
    form->setEnabled(true);
    // Index 2 is week 8 and index 0 is week 5, so the clicks come in the order 8, 5 while
    // get_weeks() reports 5, 8.
    QTest::mouseClick(form->week_buttons[2], Qt::LeftButton);
    QTest::mouseClick(form->week_buttons[0], Qt::LeftButton);
    EXPECT_EQ(form->get_weeks(), (std::vector<int>{5, 8})) << "button order, not click order";
    EXPECT_EQ(recorder.calls, (Calls{{"week", true}, {"week", true}}));

    // Drops the two user clicks so that the check below judges the program's own changes alone.
    recorder.calls.clear();
    // Replaces the checked set: 5 and 8 are unchecked and 3 is checked. The two calls that follow
    // alter only what is enabled, so 3 is still reported at the end.
    form->set_weeks(std::vector<int>{3});
    form->make_weeks_enabled(std::set<int>{3});
    form->setEnabled(false);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(form->get_weeks(), std::vector<int>{3});
}

TEST(SchoolWeekForm, SetWeeksAndMakeWeeksEnabledChangeOneStateEach)
{
    const struct {
        const char* name;
        std::function<void(SchoolWeekForm&)> act;
        // Expected result of get_weeks(); `enabled` below is gathered separately from the buttons
        // themselves.
        std::vector<int> checked;
        std::vector<int> enabled;
    } cases[] = {
        {"set_weeks checks exactly these",
         [](SchoolWeekForm& f) {
             // Week 4 is disabled in the starting state and is checked all the same; the enabled
             // weeks stay 1, 2, 3.
             f.set_weeks({2, 4});
         },
         {2, 4},
         {1, 2, 3}},
        {"set_weeks with an unknown week unchecks all",
         [](SchoolWeekForm& f) { f.set_weeks(std::vector<int>{99}); },
         {},
         {1, 2, 3}},
        {"make_weeks_enabled keeps checked states; disabled checked weeks still count",
         [](SchoolWeekForm& f) {
             // Week 3 drops out of the enabled weeks but keeps its check, so get_weeks() still
             // returns 1 and 3.
             f.make_weeks_enabled(std::set<int>{1, 2});
         },
         {1, 3},
         {1, 2}},
        {"setEnabled(false) disables all",
         [](SchoolWeekForm& f) { f.setEnabled(false); },
         {1, 3},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        // Each case starts from the same state: weeks 1 to 4 exist, 1 to 3 are enabled, 1 and 3
        // are checked. A state that the action should leave alone must come out with these values.
        SchoolWeekForm form(&owner, voidFunction, {1, 2, 3, 4});
        form.make_weeks_enabled(std::vector<int>{1, 2, 3});
        form.set_weeks(std::vector<int>{1, 3});

        c.act(form);

        EXPECT_EQ(form.get_weeks(), c.checked);
        std::vector<int> enabled;
        for (const WeekButton* button : form.week_buttons)
            if (button->isEnabled())
                enabled.push_back(button->text().toInt());
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST(SchoolWeekForm, MakeWeeksRebuildsWithNewButtonsAndDeletesTheOldOnesLater)
{
    QWidget owner;
    auto* form = new SchoolWeekForm(&owner, voidFunction, {5, 3, 8});
    QVBoxLayout layout(&owner);
    layout.addLayout(form);
    form->setEnabled(true);
    form->set_weeks({5});
    // A QPointer becomes null when its object is destroyed, so it can still be tested after the
    // deletion, where a raw pointer would dangle.
    const QPointer<WeekButton> old = form->week_buttons[0];

    // An empty list means "same weeks again", yet the buttons are new ones, unchecked and
    // disabled.
    form->make_weeks({});

    EXPECT_EQ(texts(form->week_buttons), (std::vector<QString>{"5", "3", "8"}))
        << "an empty list keeps the weeks";
    EXPECT_NE(form->week_buttons[0], old.data());
    EXPECT_TRUE(form->get_weeks().empty());
    EXPECT_FALSE(form->week_buttons[0]->isEnabled());
    // Three items instead of six: the old buttons must leave the layout before their deletion, or
    // old and new ones would share cells.
    EXPECT_EQ(form->count(), 3) << "old buttons leave the grid at once";
    ASSERT_FALSE(old.isNull()) << "deletion is deferred";
    // Until the deferred deletion runs, the old button still exists as a widget and would show
    // through if it were not hidden.
    EXPECT_TRUE(old->isHidden());
    runDeferredDeletions();
    EXPECT_TRUE(old.isNull());

    form->make_weeks({30, 31, 1, 2, 3, 4, 7, 9, 10, 11, 12});
    EXPECT_EQ(form->enabled_weeks, (std::vector<int>{30, 31, 1, 2, 3, 4, 7, 9, 10, 11, 12}));
    EXPECT_EQ(cellOf(*form, form->week_buttons[0]), std::make_pair(0, 0)) << "not sorted";
    // Index 10, week 12, is the first button of the second row: 10 / 10 = 1 and 10 % 10 = 0.
    EXPECT_EQ(cellOf(*form, form->week_buttons[10]), std::make_pair(1, 0));
    EXPECT_EQ(form->count(), 11);
}

TEST(SchoolWeekForm, AButtonMayRebuildTheGridFromItsOwnClick)
{
    QWidget owner;
    SchoolWeekForm* form = nullptr;
    // The callback replaces the very button whose click is still being handled. That is the reason
    // for deferred deletion: an immediate delete would destroy the sender before its signal
    // returns.
    form = new SchoolWeekForm(&owner, [&](const QVariant&) { form->make_weeks({1, 2}); }, {7});
    QVBoxLayout layout(&owner);
    layout.addLayout(form);
    form->setEnabled(true);

    QTest::mouseClick(form->week_buttons[0], Qt::LeftButton);
    // Destroys the clicked button now that its handler has returned.
    runDeferredDeletions();

    EXPECT_EQ(texts(form->week_buttons), (std::vector<QString>{"1", "2"}));
}

TEST(SchoolWeekForm, WithoutWeeksHasNoButtons)
{
    // An empty list in the constructor means no weeks at all, unlike make_weeks({}), which keeps
    // the present ones.
    SchoolWeekForm form(nullptr, voidFunction, {});
    EXPECT_TRUE(form.week_buttons.empty());
    EXPECT_EQ(form.count(), 0);
    // Changing an empty grid is allowed and has no effect.
    form.set_weeks({1});
    form.make_weeks_enabled({1});
    form.setEnabled(true);
    EXPECT_TRUE(form.get_weeks().empty());
}

TEST(ClassYearForm, OneRowOfClassYearsPerSchoolForm)
{
    const struct {
        const char* name;
        bool g8;
        std::vector<QString> names;
        // Holds year values, not labels: 20 belongs to the button "J1" and 21 to "J2". 99 matches
        // no button and is ignored.
        std::set<int> toCheck;
        std::vector<QString> checkedNames;
        std::vector<int> years;
    } cases[] = {
        {"G8", true, {"5", "6", "7", "8", "9", "10", "J1", "J2"}, {20, 5}, {"5", "J1"}, {5, 20}},
        {"G9",
         false,
         {"5", "6", "7", "8", "9", "10", "11", "J1", "J2"},
         {11, 21, 99},
         {"11", "J2"},
         {11, 21}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        auto* form = new ClassYearForm(&owner, voidFunction, object_class_years(c.g8));
        QVBoxLayout layout(&owner);
        layout.addLayout(form);

        EXPECT_EQ(texts(form->year_buttons), c.names);
        for (std::size_t i = 0; i < form->year_buttons.size(); ++i) {
            SCOPED_TRACE(i);
            expectWidth(*form->year_buttons[i], 32);
            expectHeight(*form->year_buttons[i], 30);
            // The row does not wrap: the column equals the index, even for the nine buttons of G9.
            EXPECT_EQ(cellOf(*form, form->year_buttons[i]), std::make_pair(0, static_cast<int>(i)));
            EXPECT_FALSE(form->year_buttons[i]->isEnabled());
        }

        // Checks buttons that are still disabled; as with weeks, the two states are independent.
        form->set_years(c.toCheck);
        std::vector<QString> checked;
        for (const WeekButton* button : form->year_buttons)
            if (button->isChecked())
                checked.push_back(button->text());
        EXPECT_EQ(checked, c.checkedNames);
        EXPECT_EQ(form->get_years(), c.years);
    }
}

TEST(ClassYearForm, DefaultsToG8AndAnswersClicks)
{
    QWidget owner;
    CallRecorder recorder;
    auto* form = new ClassYearForm(&owner, recorder.callback("year"));
    QVBoxLayout layout(&owner);
    layout.addLayout(form);
    EXPECT_EQ(form->year_buttons.size(), 8u);

    form->setEnabled(true);
    // Index 7 is the last G8 button, "J2", whose value is 21.
    QTest::mouseClick(form->year_buttons[7], Qt::LeftButton);
    EXPECT_EQ(form->get_years(), std::vector<int>{21});
    EXPECT_EQ(recorder.calls, (Calls{{"year", true}}));

    form->setEnabled(false);
    // A click on a disabled button is ignored, so "5" does not join the result.
    QTest::mouseClick(form->year_buttons[0], Qt::LeftButton);
    EXPECT_EQ(form->get_years(), std::vector<int>{21});

    // Eight items instead of sixteen show that the old row has left the layout; the checks go with
    // it.
    form->make_years();
    EXPECT_EQ(form->count(), 8) << "a second call replaces the row";
    EXPECT_TRUE(form->get_years().empty());
}

}  // namespace
}  // namespace quendix
