/*
 * Checks the plain text list, the booking row with its editable fields and the list that stacks
 * such rows under a header. A booking travels as a shared record: the list builds a row from it,
 * edits in the row trigger the change callback, and the record is written only when on_change() is
 * called. Week choices come from the teacher set with change_teacher() before a row is added, so
 * the order of these calls decides what a row offers. Building a row can already fire the change
 * callback, which tests counting edits have to allow for. Clicks need the host window to be shown
 * first.
 */
#include "kit_test_helpers.h"
#include "widget_test_helpers.h"

#include <quendix/elements/default_combo_box.h>
#include <quendix/elements/default_line_edit1.h>
#include <quendix/elements/default_list_view_widget.h>
#include <quendix/elements/default_listview.h>
#include <quendix/elements/default_widget_list_view.h>
#include <quendix/elements/delete_button.h>
#include <quendix/elements/widget_list_view.h>

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace quendix {
namespace {

using test::CallRecorder;
using test::clickCell;
using test::KitLogCapture;
using test::showAndWait;

// The list belongs to `host` through its parent, so the returned pointer is valid only while the
// host lives. Row n carries the text "Eintrag n".
DefaultListview* filledList(QWidget& host, int rows, bool multipleSelection = false,
                            Callback onClick = voidFunction)
{
    // The style arguments are spelled out only to reach the last parameter, which switches to
    // extended selection.
    auto* list = new DefaultListview(&host, std::move(onClick), GLOBALWIDTH, GLOBALHEIGHT,
                                     STANDARD_BACKGROUND, STANDARD_COLOR, GLOBALFONT(),
                                     STANDARD_SELECTION_COLOR, multipleSelection);
    for (int row = 0; row < rows; ++row)
        list->add_to_list(QStringLiteral("Eintrag %1").arg(row));
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(list);
    host.resize(300, 400);  // room for every row without scrolling
    return list;
}

// `factor` and `hour` are the booking's own values, while default_factor and default_hour belong
// to the booked item and are shown after the slash. The shared pointer lets a test see what a row
// writes into the record.
BookingRecord booking(std::int64_t weeks, double factor = 1.0, double hour = 2.5)
{
    auto record = std::make_shared<object_course>(7, 3, QStringLiteral("Mathe 5a"), factor, hour,
                                                  weeks, false, std::nullopt, 12);
    record->default_factor = 1.0;
    record->default_hour = 4.0;  // as read from a REAL column
    return record;
}

// Builds a teacher with a single week entry listing the weeks 1 to `count`; with 5,
// change_teacher() arrives at a week count of 5.
object_teacher teacherWithWeeks(int count)
{
    WeekEntry entry = teacher_week();
    for (int week = 1; week <= count; ++week)
        entry["weeks"].push_back(week);
    return object_teacher("MU", "Max", "Muster", {entry});
}

// The fallback text makes a comparison fail readably instead of dereferencing null. `position`
// must exist in the layout, because itemAt() returns null beyond the end.
QString labelText(const QBoxLayout& layout, int position)
{
    const auto* label = qobject_cast<const QLabel*>(layout.itemAt(position)->widget());
    return label ? label->text() : QStringLiteral("<no label>");
}

TEST(DefaultListview, IsStyledAndReadOnly)
{
    DefaultListview list;
    EXPECT_EQ(list.styleSheet(),
              "color: #181818; background-color: #e2e2e2;selection-background-color: #7fa6c1; "
              "border-style:solid; border-width: 1px; border-color: #888888; border-radius: 2px;");
    EXPECT_EQ(list.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
    // The class has a data member named `model` that hides the inherited function of that name, so
    // the cast is needed to reach the view's own model().
    EXPECT_EQ(static_cast<QAbstractItemView&>(list).model(), list.model);
    EXPECT_EQ(list.font(), GLOBALFONT());

    const DefaultListview extended(nullptr, voidFunction, 10, 10, "white", "black", GLOBALFONT(),
                                   "red", true);
    EXPECT_EQ(extended.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(extended.styleSheet().startsWith(
        "color: black; background-color: white;selection-background-color: red;"));
    EXPECT_NE(extended.maximumWidth(), 10) << "width and height are not applied";
}

TEST(DefaultListview, EmptyListHasNothingCurrent)
{
    const DefaultListview single;
    EXPECT_EQ(single.get_current_index(), -1);
    EXPECT_EQ(single.get_current_data(), std::nullopt);
    // In single selection an empty list yields one entry, -1, not an empty vector. A caller that
    // loops over the result has to expect this value.
    EXPECT_EQ(single.get_all_selected_indices(), std::vector<int>{-1});

    const DefaultListview extended(nullptr, voidFunction, GLOBALWIDTH, GLOBALHEIGHT,
                                   STANDARD_BACKGROUND, STANDARD_COLOR, GLOBALFONT(),
                                   STANDARD_SELECTION_COLOR, true);
    // Extended selection differs: nothing selected gives an empty vector.
    EXPECT_TRUE(extended.get_all_selected_indices().empty());
}

TEST(DefaultListview, ClickMakesTheRowCurrentAndCallsBackWithItsIndex)
{
    QWidget host;
    std::vector<QModelIndex> clicked;
    DefaultListview* list = filledList(host, 4, false, [&](const QVariant& argument) {
        // The callback's argument wraps a QModelIndex, not a row number; the row has to be taken
        // from it.
        clicked.push_back(argument.value<QModelIndex>());
    });
    showAndWait(host);

    clickCell(*list, 2);

    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0].row(), 2);
    EXPECT_EQ(list->get_current_index(), 2);
    EXPECT_EQ(list->get_current_data(), "Eintrag 2");
    // In single selection the result is the clicked row alone.
    EXPECT_EQ(list->get_all_selected_indices(), std::vector<int>{2});
}

TEST(DefaultListview, ExtendedSelectionListsRowsHighestFirst)
{
    QWidget host;
    DefaultListview* list = filledList(host, 5, true);
    showAndWait(host);

    // The rows are picked in the order 0, 3, 1; the control key adds to the selection instead of
    // replacing it.
    clickCell(*list, 0);
    clickCell(*list, 3, 0, Qt::ControlModifier);
    clickCell(*list, 1, 0, Qt::ControlModifier);

    // Sorted downwards whatever the click order. Rows removed in this sequence do not shift the
    // ones still to be removed.
    EXPECT_EQ(list->get_all_selected_indices(), (std::vector<int>{3, 1, 0}));
    // The current row is the one clicked last, which need not be the first in the selection list.
    EXPECT_EQ(list->get_current_index(), 1);
}

TEST(DefaultListview, SetCurrentIndexAndIndices)
{
    QWidget host;
    DefaultListview* list = filledList(host, 3, true);

    list->set_current_index(1);
    EXPECT_EQ(list->get_current_index(), 1);
    EXPECT_EQ(list->get_current_data(), "Eintrag 1");
    // With three rows, 7 is out of range. It does not keep row 1 but leaves nothing current.
    list->set_current_index(7);
    EXPECT_EQ(list->get_current_index(), -1);
    EXPECT_EQ(list->get_current_data(), std::nullopt);

    // Row 9 does not exist and is skipped; the valid rows 0 and 2 are selected and come back
    // highest first.
    list->set_current_indices({0, 2, 9});
    EXPECT_EQ(list->get_all_selected_indices(), (std::vector<int>{2, 0}));
    list->set_current_indices({1});
    EXPECT_EQ(list->get_all_selected_indices(), std::vector<int>{1}) << "replaces the selection";
    list->set_current_indices({});
    EXPECT_TRUE(list->get_all_selected_indices().empty());
}

TEST(DefaultListview, AddClearAndMarkChangedEntries)
{
    DefaultListview list;
    list.add_to_list("alt");
    list.add_to_list("neu", true);
    ASSERT_EQ(list.model->rowCount(), 2);
    // An entry added without the flag keeps the default brush, so the view's own background shows.
    EXPECT_EQ(list.model->item(0)->background(), QBrush());
    EXPECT_EQ(list.model->item(1)->background().color(), LISTVIEW_CHANGED_COLOR);
    EXPECT_EQ(list.model->item(1)->text(), "neu");

    // Makes a row current first, so that the -1 below comes from clearing the list and not from
    // the starting state.
    list.set_current_index(1);
    list.clear_list();
    EXPECT_EQ(list.model->rowCount(), 0);
    EXPECT_EQ(list.get_current_index(), -1);
}

TEST(DefaultListview, RemoveFromListLogsWhatItCouldNotRemove)
{
    // Has to come before a KitLogCapture exists, since the capture enables the debug category.
    EXPECT_FALSE(elementsKitLog().isDebugEnabled()) << "silent unless a program asks";

    const struct {
        int index;
        bool removed;
        // With three rows, 2 is the last valid index and 3 the first invalid one; a failed removal
        // leaves all three rows.
        int rowsLeft;
    } cases[] = {{0, true, 2}, {2, true, 2}, {-1, false, 3}, {3, false, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        QWidget host;
        DefaultListview* list = filledList(host, 3);
        // Created anew in each pass and after the list is filled, so its messages stem from the
        // removal alone.
        KitLogCapture log;
        EXPECT_EQ(list->remove_from_list(c.index), c.removed);
        EXPECT_EQ(list->model->rowCount(), c.rowsLeft);
        if (c.removed)
            EXPECT_TRUE(log.debugMessages.isEmpty());
        else
            EXPECT_EQ(
                log.debugMessages,
                QStringList{QStringLiteral("Failed remove index from list. Index '%1' not working")
                                .arg(c.index)});
    }
}

TEST(DefaultListViewWidget, CallsOnChangeWhileBuiltAsTheWeekBoxFills)
{
    const struct {
        const char* name;
        // An empty optional and 0 both give a box without entries, but the label reads " /--" for
        // the one and " /0" for the other, and only the unknown count disables the box.
        std::optional<int> teacherWeeks;
        std::int64_t bookingWeeks;
        int entries;
        int current;
        // The first entry added to an empty box makes index 0 current, which is one call.
        // Selecting the booked week then adds a second if the index changes: week 3 moves 0 to 2,
        // week 1 stays at 0, and week 0 or a week beyond the teacher's moves to -1. Without
        // entries there is no call.
        std::size_t changeCalls;
        QString countLabel;
    } cases[] = {
        {"preselected 3 of 5", 5, 3, 5, 2, 2, " /5"},
        {"first entry needs no second call", 5, 1, 5, 0, 1, " /5"},
        {"booking weeks 0: nothing current", 4, 0, 4, -1, 2, " /4"},
        {"more weeks than the teacher has", 2, 5, 2, -1, 2, " /2"},
        {"teacher without weeks", 0, 1, 0, -1, 0, " /0"},
        {"no teacher known yet", std::nullopt, 3, 0, -1, 0, " /--"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the row because the callback fills it while the row is still being
        // constructed.
        std::vector<QObject*> rows;
        DefaultListViewWidget row(nullptr, booking(c.bookingWeeks), c.teacherWeeks, c.bookingWeeks,
                                  voidFunction, [&](const QVariant& argument) {
                                      rows.push_back(argument.value<DefaultListViewWidget*>());
                                  });
        QStringList offered;
        for (int i = 0; i < row.weeks->count(); ++i)
            offered << row.weeks->itemText(i);
        QStringList weekTexts;
        for (int week = 1; week <= c.entries; ++week)
            weekTexts << QString::number(week);
        EXPECT_EQ(offered, weekTexts);
        EXPECT_EQ(row.weeks->get_current_index(), c.current);
        // The expected vector holds `changeCalls` copies of the row's address, so both the number
        // of calls and their argument are checked.
        EXPECT_EQ(rows, std::vector<QObject*>(c.changeCalls, &row)) << "called with the row";
        EXPECT_EQ(labelText(*row.row, 7), c.countLabel);
        EXPECT_EQ(row.weeks->isEnabled(), c.teacherWeeks.has_value());
    }
}

TEST(DefaultListViewWidget, ShowsTheBookingInItsLayout)
{
    auto record = booking(2, 1.5, 3);
    record->id = 42;
    DefaultListViewWidget row(nullptr, record, 4, 2);

    const QHBoxLayout& layout = *row.row;
    EXPECT_EQ(row.layout(), &layout);
    EXPECT_EQ(layout.contentsMargins(), QMargins(0, 5, 0, 5));
    EXPECT_EQ(layout.spacing(), 0);
    // Nine items in order: id, name, factor, its default, hours, their default, week box, week
    // count, delete button. Other tests here reach labels by these positions.
    ASSERT_EQ(layout.count(), 9);

    const struct {
        int stretch;
        Qt::Alignment alignment;
    } expected[] = {
        {5, Qt::AlignLeft},
        {35, Qt::AlignLeft},
        {10, Qt::AlignRight},
        {10, Qt::AlignLeft},
        {10, Qt::AlignRight},
        {10, Qt::AlignLeft},
        {0, {}},
        {5, Qt::AlignLeft},
        {5, Qt::AlignRight},
    };
    // The week box at position 6 has stretch 0 and no alignment; its width is bounded by a maximum
    // instead.
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(layout.stretch(i), expected[i].stretch);
        EXPECT_EQ(layout.itemAt(i)->alignment(), expected[i].alignment);
    }
    EXPECT_EQ(labelText(layout, 0), "42");
    EXPECT_EQ(layout.itemAt(0)->widget()->maximumWidth(), 30);
    EXPECT_EQ(labelText(layout, 1), "Mathe 5a");
    EXPECT_EQ(layout.itemAt(2)->widget(), row.w_factor);
    EXPECT_EQ(row.w_factor->text(), "1.5");
    EXPECT_EQ(labelText(layout, 3), " /1.0");
    // The hours were given as 3 and appear as "3.0", since floating values keep one decimal even
    // when whole.
    EXPECT_EQ(row.w_hour->text(), "3.0");
    EXPECT_EQ(labelText(layout, 5), " /4.0");
    EXPECT_EQ(layout.itemAt(6)->widget(), row.weeks);
    EXPECT_EQ(row.weeks->maximumWidth(), 50);
    EXPECT_EQ(row.w_factor->maximumWidth(), 40);
    // The delete button has no member used here, so it is looked up by position and its type is
    // verified by the cast.
    const auto* remove = qobject_cast<const DeleteButton*>(layout.itemAt(8)->widget());
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->text(), "-");
    EXPECT_EQ(remove->maximumWidth(), 30);
}

TEST(DefaultWidgetListView, RowsShowDashesWhereTheBookedItemIsMissing)
{
    const struct {
        const char* name;
        std::optional<QString> bookedName;
        // Holds either a whole number or a float and the display keeps the difference: 0.0 is
        // shown as " /0.0", an integer 0 as " /0". Only an empty optional becomes " /--", so zero
        // must not be treated as missing.
        std::optional<WholeOrFloat> defaultFactor;
        std::optional<WholeOrFloat> defaultHour;
        QString shownName;
        QString shownFactor;
        QString shownHour;
    } cases[] = {
        {"item present", QStringLiteral("Mathe 5a"), 1.0, 4.0, "Mathe 5a", " /1.0", " /4.0"},
        {"item vanished", std::nullopt, std::nullopt, std::nullopt, "--", " /--", " /--"},
        {"zero defaults are values", QString(), 0.0, 0.0, "", " /0.0", " /0.0"},
        {"a new booking's whole-number defaults", QStringLiteral("AG"), std::int64_t{0},
         std::int64_t{0}, "AG", " /0", " /0"},
        {"only the hours missing", QStringLiteral("AG"), 0.5, std::nullopt, "AG", " /0.5", " /--"},
    };
    QWidget host;
    DefaultWidgetListView view(&host);
    view.change_teacher(teacherWithWeeks(4));
    // Keeps the records so that they can be compared after the rows have written to them.
    std::vector<BookingRecord> records;
    for (const auto& c : cases) {
        auto record = booking(2);
        record->name = c.bookedName;
        record->default_factor = c.defaultFactor;
        record->default_hour = c.defaultHour;
        records.push_back(record);
        view.add_to_list(record, true);
    }
    ASSERT_EQ(view.listview->count(), static_cast<int>(std::size(cases)));
    // Rows are appended, so row i belongs to case i and to records[i].
    for (int i = 0; i < view.listview->count(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        auto* row =
            qobject_cast<DefaultListViewWidget*>(view.listview->itemWidget(view.listview->item(i)));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(labelText(*row->row, 1), c.shownName);
        EXPECT_EQ(labelText(*row->row, 3), c.shownFactor);
        EXPECT_EQ(labelText(*row->row, 5), c.shownHour);
        EXPECT_EQ(row->w_factor->text(), "1.0") << "the booking's own values are shown as ever";

        // Returns true because the factor and hours fields hold numbers; missing defaults do not
        // count against it. The checks below make sure that the displayed "--" is not written back
        // as a name or value.
        EXPECT_TRUE(row->on_change());
        EXPECT_EQ(records[i]->name, c.bookedName) << "editing leaves what is missing missing";
        EXPECT_EQ(records[i]->default_factor, c.defaultFactor);
        EXPECT_EQ(records[i]->default_hour, c.defaultHour);
    }
}

TEST(DefaultListViewWidget, TypingCallsBackWithTheRowAndOnChangeCopiesIntoTheRecord)
{
    auto record = booking(3);
    std::vector<DefaultListViewWidget*> changed;
    std::vector<DefaultListViewWidget*> deleted;
    DefaultListViewWidget row(
        nullptr, record, 5, 3,
        [&](const QVariant& argument) {
            deleted.push_back(argument.value<DefaultListViewWidget*>());
        },
        [&](const QVariant& argument) {
            changed.push_back(argument.value<DefaultListViewWidget*>());
        });
    // Construction has already called back while the week box was filled and week 3 was selected;
    // without this the count below would be too high.
    changed.clear();

    // Selects the old text so that the first key replaces it instead of extending it.
    row.w_factor->selectAll();
    QTest::keyClicks(row.w_factor, "0.75");
    row.w_hour->selectAll();
    QTest::keyClicks(row.w_hour, "6");
    // Moves the week box from index 2 to index 3, which is week 4.
    QTest::keyClick(row.weeks, Qt::Key_Down);

    EXPECT_EQ(changed.size(), 6u) << "4 keys in the factor, 1 in the hours, 1 week choice";
    EXPECT_EQ(changed.front(), &row);
    // The callback only announces a change. The record keeps its old values until the owner calls
    // on_change().
    EXPECT_EQ(record->factor, 1.0) << "the row writes only when asked";

    EXPECT_TRUE(row.on_change());
    EXPECT_EQ(record->factor, 0.75);
    EXPECT_EQ(record->hour, 6.0);
    // The week is the index plus one: index 3 gives 4.
    EXPECT_EQ(record->weeks, 4);

    // With nothing chosen the same rule gives -1 + 1 = 0, which is also the stored value for a
    // booking without a week.
    row.weeks->set_current_index(-1);
    row.on_change();
    EXPECT_EQ(record->weeks, 0) << "no week chosen";

    QTest::mouseClick(qobject_cast<QWidget*>(row.row->itemAt(8)->widget()), Qt::LeftButton);
    EXPECT_EQ(deleted, std::vector<DefaultListViewWidget*>{&row});
}

TEST(DefaultListViewWidget, OnChangeKeepsValuesThatAreNoNumber)
{
    const struct {
        const char* name;
        QString factor;
        QString hour;
        // Expected return value: true only if both fields hold a number. The fields are handled
        // separately, so with an empty factor and "0.5" hours the result is false, the factor
        // stays 1.0 and the hours still become 0.5.
        bool complete;
        double expectedFactor;
        double expectedHour;
    } cases[] = {
        {"both numbers", "2", "0.5", true, 2.0, 0.5},
        {"empty factor", "", "0.5", false, 1.0, 0.5},
        {"lone point in the hours", "2", ".", false, 2.0, 2.5},
        {"both empty", "", "", false, 1.0, 2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = booking(2);
        DefaultListViewWidget row(nullptr, record, 3, 2);
        row.w_factor->setText(c.factor);
        row.w_hour->setText(c.hour);
        EXPECT_EQ(row.on_change(), c.complete);
        EXPECT_EQ(record->factor, c.expectedFactor);
        EXPECT_EQ(record->hour, c.expectedHour);
        EXPECT_EQ(record->weeks, 2);
    }
}

TEST(DefaultListViewWidget, WithoutWeekCountOnChangeKeepsTheWeeks)
{
    auto record = booking(3);
    // Without a week count the box is empty and its index is -1, which would otherwise be stored
    // as 0. on_change() has to leave the weeks alone here, or opening a booking before a teacher
    // is known would lose its 3.
    DefaultListViewWidget row(nullptr, record, std::nullopt, 3);
    EXPECT_TRUE(row.on_change());
    EXPECT_EQ(record->weeks, 3);
}

TEST(DefaultListViewWidget, FieldsTakeTwoDecimalsUpToTenWithAPointInAnyLocale)
{
    // Unfit keys are dropped one by one while the rest is kept: "2,5" loses the comma and becomes
    // "25", "1.234" loses its third decimal, and "1e3" loses the letter and becomes "13".
    const struct {
        const char* typed;
        QString shown;
    } cases[] = {
        {"2.5", "2.5"}, {"2,5", "25"}, {"1.234", "1.23"}, {"abc", ""}, {"-1", "1"}, {"1e3", "13"},
    };
    // A default-constructed QLocale takes the current default, so this remembers what to restore.
    const QLocale before;
    // German writes decimals with a comma, which makes it the telling case for fields that must
    // accept a point. The rows are built after the switch, so they meet this locale from the
    // start.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        DefaultListViewWidget row(nullptr, booking(1), 2, 1);
        row.w_factor->clear();
        QTest::keyClicks(row.w_factor, c.typed);
        EXPECT_EQ(row.w_factor->text(), c.shown);
    }
    // The default locale is process-wide; left in place it would affect the tests that run later.
    QLocale::setDefault(before);
}

TEST(DefaultWidgetListView, BuildsHeaderAboveTheList)
{
    QWidget host;
    DefaultWidgetListView view(&host);
    EXPECT_EQ(view.layout(), view.main_layout);
    ASSERT_EQ(view.main_layout->count(), 2);
    EXPECT_EQ(view.main_layout->itemAt(0)->layout(), view.header_layout);
    EXPECT_EQ(view.main_layout->itemAt(1)->widget(), view.listview);
    EXPECT_EQ(view.header_layout->contentsMargins(), QMargins(8, 5, 8, 5));
    EXPECT_EQ(view.header_layout->spacing(), 0);
    // No teacher is known until change_teacher() is called, which differs from a teacher with 0
    // weeks.
    EXPECT_EQ(view.teacher_weeks, std::nullopt);
    EXPECT_EQ(view.listview->styleSheet(), "selection-background-color: #7fa6c1;");

    // Six headings stand above nine row items. "Faktor" and "Stunden" have stretch 20 because each
    // covers a field and its default, 10 and 10 in the row, so a changed stretch in one place
    // needs the matching change in the other.
    const struct {
        QString text;
        int stretch;
        Qt::Alignment alignment;
    } headings[] = {
        {"ID", 5, Qt::AlignLeft},        {"Bezeichnung", 35, Qt::AlignLeft},
        {"Faktor", 20, Qt::AlignCenter}, {"Stunden", 20, Qt::AlignCenter},
        {"Wochen", 10, Qt::AlignCenter}, {"", 10, Qt::AlignRight},
    };
    ASSERT_EQ(view.header_layout->count(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(labelText(*view.header_layout, i), headings[i].text);
        EXPECT_EQ(view.header_layout->stretch(i), headings[i].stretch);
        EXPECT_EQ(view.header_layout->itemAt(i)->alignment(), headings[i].alignment);
    }
}

TEST(DefaultWidgetListView, RowsTakeTheWeekCountThatHoldsWhenAdded)
{
    QWidget host;
    CallRecorder recorder;
    DefaultWidgetListView view(&host, recorder.callback("delete"), recorder.callback("change"));
    // Looks the row up in the list on each call, as the list holds the widgets and the test keeps
    // no pointers of its own.
    auto rowAt = [&](int i) {
        return qobject_cast<DefaultListViewWidget*>(
            view.listview->itemWidget(view.listview->item(i)));
    };

    // Added before any teacher is set, so this row has no weeks to offer and causes no change
    // call.
    view.add_to_list(booking(1), true);
    view.change_teacher(teacherWithWeeks(5));
    EXPECT_EQ(view.teacher_weeks, 5);
    view.add_to_list(booking(3), true);
    view.change_teacher(teacherWithWeeks(2));
    view.add_to_list(booking(1), true, true);
    // Called without a teacher, it resets the count to unknown; the rows already in the list stay
    // as they are.
    view.change_teacher();
    EXPECT_EQ(view.teacher_weeks, std::nullopt);

    ASSERT_EQ(view.listview->count(), 3);
    EXPECT_EQ(rowAt(0)->weeks->count(), 0);
    EXPECT_EQ(labelText(*rowAt(0)->row, 7), " /--");
    EXPECT_EQ(rowAt(1)->weeks->count(), 5) << "a later teacher does not alter the row";
    // booking(3) preselects week 3, which is index 2.
    EXPECT_EQ(rowAt(1)->weeks->get_current_index(), 2);
    EXPECT_EQ(rowAt(2)->weeks->count(), 2);
    // A QListWidget does not size an item after the widget placed on it, so the hint has to be set
    // explicitly or the row would be cut off.
    EXPECT_EQ(view.listview->item(1)->sizeHint(), rowAt(1)->minimumSizeHint());
    EXPECT_EQ(WidgetListView::bookingOf(view.listview->item(1)), rowAt(1)->elem);

    // Building: row 1 twice (preselection), row 2 once; all with their rows.
    ASSERT_EQ(recorder.calls.size(), 3u);
    // The recorder serves both callbacks, so the three recorded calls also show that building a
    // row sends no delete call.
    EXPECT_EQ(recorder.calls[0].second.value<DefaultListViewWidget*>(), rowAt(1));
    EXPECT_EQ(recorder.calls[2].second.value<DefaultListViewWidget*>(), rowAt(2));

    view.clear();
    EXPECT_EQ(view.listview->count(), 0);
}

TEST(DefaultWidgetListView, ClickHandsOverTheItemWithItsBooking)
{
    QWidget host;
    std::vector<QListWidgetItem*> clicked;
    // The view is a child of the host and is destroyed with it, so it is not deleted here.
    auto* view = new DefaultWidgetListView(
        &host, voidFunction, voidFunction,
        [&](const QVariant& argument) { clicked.push_back(argument.value<QListWidgetItem*>()); });
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(view);
    host.resize(700, 300);
    view->change_teacher(teacherWithWeeks(3));
    auto first = booking(1);
    auto second = booking(2);
    view->add_to_list(first, true);
    view->add_to_list(second, true);
    showAndWait(host);

    QListWidget& list = *view->listview;
    // visualItemRect() gives viewport coordinates, so the click must go to the viewport and not to
    // the list itself.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.item(1)).center());

    ASSERT_EQ(clicked.size(), 1u);
    // Compares shared pointers, so the item must lead to the very record that was added and not to
    // an equal copy.
    EXPECT_EQ(WidgetListView::bookingOf(clicked[0]), second);
    // A null item is accepted and yields a null booking, so callers can pass on a missing item
    // without checking it first.
    EXPECT_EQ(WidgetListView::bookingOf(nullptr), nullptr);
}

}  // namespace
}  // namespace quendix
