/*
 * Tests the kit's buttons and checkbox from the outside: widgets are built, rendered or clicked,
 * and their pixels, sizes and callback calls are compared with expected values. Looks and sizes
 * run through tables of factories, each making a widget on a fresh host that owns and frees it.
 * Behaviour is followed through a recorder that stores a label and the argument for each call, so
 * both the order and the values of calls can be compared. The recorder or captured variables must
 * outlive the clicks that reach them. Menus are tested by triggering their actions directly, and
 * once through a real popup.
 */
#include "widget_test_helpers.h"

#include <quendix/elements/delete_button.h>
#include <quendix/elements/open_button.h>
#include <quendix/elements/save_button.h>
#include <quendix/elements/standard_button.h>
#include <quendix/elements/standard_checkbox.h>
#include <quendix/elements/standard_menu_button.h>
#include <quendix/elements/week_button.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

namespace quendix {
namespace {

using test::CallRecorder;
using test::expectHeight;
using test::expectWidth;
using test::heavyFont;
using test::renderedOnHost;
using test::ShownColours;
using test::shownColours;
using test::strongestInk;

using Factory = std::function<QWidget*(QWidget* host)>;

// The entries in menu order, as plain text, so that a whole menu can be compared with one expected
// list.
std::vector<QString> actionTexts(const QMenu& menu)
{
    std::vector<QString> texts;
    for (const QAction* action : menu.actions())
        texts.push_back(action->text());
    return texts;
}

// Each button's colours, enabled and disabled, as rendered: the text, and for the bordered
// ones a flat background inside a border of the kit's border colour. The menu button has no
// border, so Qt draws its own frame and fill, and only its text colours are the kit's. The
// week button's own states are shown below.
TEST(Buttons, ShowTheirColoursEnabledAndDisabled)
{
    // A plain function per widget type lets one loop build them all, although their classes and
    // default arguments differ.
    const struct {
        const char* name;
        Factory make;
        QColor text;
        std::optional<QColor> background;  // none: Qt's own frame and fill
    } cases[] = {
        {"StandardButton", [](QWidget* h) { return new StandardButton(h); }, QColor(STANDARD_COLOR),
         QColor(STANDARD_BACKGROUND)},
        {"OpenButton", [](QWidget* h) { return new OpenButton(h); }, QColor("white"),
         QColor("#1c3670")},
        {"DeleteButton", [](QWidget* h) { return new DeleteButton(h); }, QColor("white"),
         QColor("red")},
        {"SaveButton", [](QWidget* h) { return new SaveButton(h); }, QColor("white"),
         QColor("green")},
        {"StandardMenuButton", [](QWidget* h) { return new StandardMenuButton(h); },
         QColor(STANDARD_COLOR), std::nullopt},
    };
    for (const auto& c : cases) {
        // Both states are drawn for each of the five widgets, ten renderings in all, on a new host
        // each time so that no state carries over.
        for (const bool enabled : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (enabled ? "" : ", disabled"));
            QWidget host;
            QWidget* button = c.make(&host);
            button->setEnabled(enabled);
            const ShownColours shown = shownColours(renderedOnHost(host, *button));
            // The disabled text colour is the same for all of them, so the table needs to hold
            // only the enabled one.
            EXPECT_EQ(shown.text, enabled ? c.text : QColor(DISABLED_COLOR));
            if (c.background) {
                EXPECT_EQ(shown.background, enabled ? *c.background : QColor(DISABLED_BACKGROUND));
                // The border is expected in the same colour in both states; only text and
                // background change when a button is disabled.
                EXPECT_EQ(shown.bottomEdge, QColor(GLOBAL_BORDER_COLOR));
            }
        }
    }
}

// Compares whole renderings, so any style, font or size the kit's checkbox applied visibly would
// fail here. Each box gets its own host so that neither can show up in the other's picture.
TEST(StandardCheckbox, LooksLikeQtsOwnCheckbox)
{
    QWidget host;
    QWidget plainHost;
    StandardCheckbox box(&host, GLOBALWIDTH, GLOBALHEIGHT, "ist aktiv");
    QCheckBox plain(QStringLiteral("ist aktiv"), &plainHost);
    EXPECT_EQ(renderedOnHost(host, box), renderedOnHost(plainHost, plain));
}

TEST(Buttons, ShowTheirLabelsAtTheirSizes)
{
    const struct {
        const char* name;
        Factory make;
        QString text;
        // Empty means that the widget does not fix this dimension. A factory gets there by passing
        // nothing or, as the second case shows for the height, by passing 0.
        std::optional<int> width;
        std::optional<int> height;
    } cases[] = {
        {"StandardButton defaults",
         [](QWidget* h) { return new StandardButton(h); },
         "new button",
         {},
         GLOBALHEIGHT},
        {"StandardButton width 50, height 0 is free",
         [](QWidget* h) { return new StandardButton(h, 50, 0); },
         "new button",
         50,
         {}},
        {"StandardButton without height",
         [](QWidget* h) { return new StandardButton(h, {}, std::nullopt, "ok"); },
         "ok",
         {},
         {}},
        {"OpenButton defaults",
         [](QWidget* h) { return new OpenButton(h); },
         "new button",
         {},
         GLOBALHEIGHT},
        {"DeleteButton defaults",
         [](QWidget* h) { return new DeleteButton(h); },
         "Löschen",
         {},
         GLOBALHEIGHT},
        {"SaveButton defaults",
         [](QWidget* h) { return new SaveButton(h); },
         "Speichern",
         {},
         GLOBALHEIGHT},
        {"DeleteButton in a list row",
         [](QWidget* h) { return new DeleteButton(h, 30, GLOBALHEIGHT, "-"); }, "-", 30,
         GLOBALHEIGHT},
        {"WeekButton defaults", [](QWidget* h) { return new WeekButton(h); }, "0", 30, 30},
        {"WeekButton for a class year", [](QWidget* h) { return new WeekButton(h, 32); }, "0", 32,
         30},
        {"StandardMenuButton defaults", [](QWidget* h) { return new StandardMenuButton(h); },
         "new button", GLOBALWIDTH, GLOBALHEIGHT},
        {"StandardMenuButton always fixes both",
         [](QWidget* h) { return new StandardMenuButton(h, 80, 20, "Menü"); }, "Menü", 80, 20},
        {"StandardCheckbox ignores its size",
         [](QWidget* h) { return new StandardCheckbox(h, 150, 30); },
         "ist aktiv",
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        // QAbstractButton is the common base of push buttons and checkboxes, so text and font can
        // be read the same way for all cases.
        const auto* button = qobject_cast<const QAbstractButton*>(c.make(&host));
        // Ends the test before the null pointer would be dereferenced, should a factory return
        // something that is no button.
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), c.text);
        EXPECT_EQ(button->font(), GLOBALFONT());
        expectWidth(*button, c.width);
        expectHeight(*button, c.height);
    }
}

// Without onClickArgs the callback receives the flag of Qt's clicked signal, which is false for a
// button that is not checkable. With onClickArgs that value replaces the flag.
TEST(StandardButton, HandsTheCallbackItsArgumentsOrTheCheckedFlag)
{
    const struct {
        const char* name;
        // Optional, so that "no argument given" stays distinct from a given value that looks
        // empty. The case with 0 would receive false if the value were tested for truth instead of
        // presence.
        std::optional<QVariant> onClickArgs;
        QVariant received;
    } cases[] = {
        {"no onClickArgs: the checked flag", std::nullopt, QVariant(false)},
        {"onClickArgs 5", QVariant(5), QVariant(5)},
        {"onClickArgs text", QVariant("Zeile"), QVariant("Zeile")},
        {"onClickArgs 0 is a value too", QVariant(0), QVariant(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CallRecorder recorder;
        StandardButton button(nullptr, {}, GLOBALHEIGHT, "b", recorder.callback("b"),
                              c.onClickArgs);
        // Clicked twice to show that the argument is handed over again on later clicks and is not
        // used up by the first.
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);
        // Stops here on a wrong count, because the next two lines index into the calls.
        ASSERT_EQ(recorder.calls.size(), 2u);
        EXPECT_EQ(recorder.calls[0].second, c.received);
        EXPECT_EQ(recorder.calls[1].second, c.received);
    }
}

// update_connect adds a callback and leaves the earlier ones in place, so a single click runs all
// three. Each keeps its own argument: "first" gets its 7, while the two without one get the
// checked flag.
TEST(StandardButton, RunsConnectedCallbacksInConnectionOrder)
{
    CallRecorder recorder;
    DeleteButton button(nullptr, {}, GLOBALHEIGHT, "x", recorder.callback("constructor"));
    button.update_connect(recorder.callback("first"), QVariant(7));
    button.update_connect(recorder.callback("second"));

    QTest::mouseClick(&button, Qt::LeftButton);

    const std::vector<std::pair<QString, QVariant>> expected{
        {"constructor", QVariant(false)}, {"first", QVariant(7)}, {"second", QVariant(false)}};
    EXPECT_EQ(recorder.calls, expected);
}

// The callback stays connected while the button is disabled; the click is dropped by the widget
// before any signal is sent.
TEST(StandardButton, DoesNothingWhenDisabled)
{
    CallRecorder recorder;
    SaveButton button(nullptr, {}, GLOBALHEIGHT, "+", recorder.callback("save"));
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(recorder.calls.empty());
}

// The callback must see the state after the flip, since code behind it reads return_value to learn
// the new week value. The two enabled clicks give 1 and then 0, both inside the callback and after
// it.
TEST(WeekButton, StartsDisabledAndUncheckedAndFlipsBeforeItsCallback)
{
    std::vector<int> seenInCallback;
    std::vector<QVariant> arguments;
    // The lambda needs the button it is passed to, which does not exist yet at that point. The
    // pointer is filled in right after construction, which works only as long as the constructor
    // does not run the callback.
    WeekButton* self = nullptr;
    WeekButton button(nullptr, WeekButton::DefaultSide, WeekButton::DefaultSide, "17",
                      [&](const QVariant& argument) {
                          seenInCallback.push_back(self->return_value());
                          arguments.push_back(argument);
                      });
    self = &button;

    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(button.isCheckable());
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(button.return_value(), 0);

    // Still disabled from construction, so this click must change neither the state nor the
    // recorded calls.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_FALSE(button.isChecked()) << "a disabled button cannot be clicked";
    EXPECT_TRUE(seenInCallback.empty());

    button.setEnabled(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(button.return_value(), 1);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(button.return_value(), 0);

    // Only the two enabled clicks appear. The argument is the checked flag and agrees with
    // return_value: true with 1, false with 0.
    EXPECT_EQ(seenInCallback, (std::vector<int>{1, 0}));
    EXPECT_EQ(arguments, (std::vector<QVariant>{QVariant(true), QVariant(false)}));
}

// Loading stored weeks into the buttons with setChecked can therefore not be mistaken for a user's
// change. The value itself does follow, as return_value shows.
TEST(WeekButton, ProgramChangesRunNoCallback)
{
    CallRecorder recorder;
    WeekButton button(nullptr, 30, 30, "5", recorder.callback("week"));
    button.setEnabled(true);
    button.setChecked(true);
    EXPECT_EQ(button.return_value(), 1);
    button.setChecked(false);
    EXPECT_TRUE(recorder.calls.empty());
}

// A button can be checked and disabled at once, and then both sets of colours could apply. The
// last case fixes the order of precedence: it expects the same colours as the disabled button that
// is not checked.
TEST(WeekButton, ShowsDisabledColoursOverCheckedOnes)
{
    const struct {
        const char* name;
        bool checked;
        bool enabled;
        QColor text;
        QColor background;
    } cases[] = {
        {"normal", false, true, QColor(STANDARD_COLOR), QColor(STANDARD_BACKGROUND)},
        {"checked", true, true, QColor(STANDARD_CHECKED_COLOR),
         QColor(STANDARD_CHECKED_BACKGROUND)},
        {"disabled", false, false, QColor(DISABLED_COLOR), QColor(DISABLED_BACKGROUND)},
        {"checked, then disabled", true, false, QColor(DISABLED_COLOR),
         QColor(DISABLED_BACKGROUND)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The heavy font gives the glyph strokes wide enough to hold pixels of the pure text
        // colour; thin strokes would be blended with the background throughout.
        WeekButton button(nullptr, 40, 40, "W", voidFunction, std::nullopt, heavyFont());
        // The button starts disabled, so it is enabled first and gets the state of the case last.
        // This way the checked case is really disabled after being checked, as its name says.
        button.setEnabled(true);
        button.setChecked(c.checked);
        button.setEnabled(c.enabled);
        // grab() draws the widget without showing it on the screen.
        const QImage image = button.grab().toImage();
        // Just inside the 1-pixel border, clear of the rounded corner and the glyph.
        EXPECT_EQ(image.pixelColor(3, 3), c.background);
        EXPECT_EQ(strongestInk(image, c.background), c.text);
        // The middle of the bottom row, for a 40 by 40 image the pixel (20, 39), where the border
        // is straight and the rounded corners are far away.
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() - 1),
                  QColor(GLOBAL_BORDER_COLOR));
    }
}

// The entries become actions in the order given, and each action runs its own callback.
TEST(StandardMenuButton, BuildsItsMenuFromTheEntriesInOrder)
{
    CallRecorder recorder;
    StandardMenuButton button(nullptr, GLOBALWIDTH, GLOBALHEIGHT, "Export", voidFunction,
                              GLOBALFONT(),
                              {{"Lehrer", recorder.callback("Lehrer")},
                               {"Fächer", recorder.callback("Fächer")},
                               {"Klassen", recorder.callback("Klassen")}});
    ASSERT_NE(button.menu(), nullptr);
    // Being a child of the button, the menu is freed together with it.
    EXPECT_EQ(button.menu()->parent(), &button);
    EXPECT_EQ(actionTexts(*button.menu()), (std::vector<QString>{"Lehrer", "Fächer", "Klassen"}));

    const auto actions = button.menu()->actions();
    // Triggered out of order, third before first, so that a callback bound to the wrong entry
    // would show in the recorded labels.
    actions[2]->trigger();
    actions[0]->trigger();
    // Menu entries hand over an empty QVariant, unlike the button itself, which passes on a
    // checked flag.
    const std::vector<std::pair<QString, QVariant>> expected{{"Klassen", QVariant()},
                                                             {"Lehrer", QVariant()}};
    EXPECT_EQ(recorder.calls, expected);
}

// A button built without arguments still has a menu that can be opened, and its placeholder entry
// can be triggered without effect.
TEST(StandardMenuButton, DefaultsToOneEntryThatDoesNothing)
{
    StandardMenuButton button;
    ASSERT_NE(button.menu(), nullptr);
    EXPECT_EQ(actionTexts(*button.menu()), std::vector<QString>{"Eintrag1"});
    EXPECT_NO_THROW(button.menu()->actions().first()->trigger());
}

TEST(StandardMenuButton, MakeMenuReplacesTheMenu)
{
    CallRecorder recorder;
    StandardMenuButton button;
    // A QPointer turns null once its object is destroyed, which lets the end of the old menu be
    // observed without touching freed memory.
    QPointer<QMenu> old = button.menu();

    // The entries have to be set before make_menu, which builds the new menu from them.
    button.menu_entrys = {{"Neu", recorder.callback("Neu")}};
    button.make_menu();

    ASSERT_NE(button.menu(), nullptr);
    EXPECT_NE(button.menu(), old.data());
    EXPECT_EQ(actionTexts(*button.menu()), std::vector<QString>{"Neu"});
    // No event loop runs in this test, so deletions requested with deleteLater would stay pending;
    // this carries them out now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull()) << "the replaced menu is released";

    // Run after the old menu is gone, to show that the new one does not depend on it.
    button.menu()->actions().first()->trigger();
    EXPECT_EQ(recorder.calls.size(), 1u);
}

// Goes through real mouse events from the press to the entry, where the other menu tests trigger
// the actions directly.
TEST(StandardMenuButton, PressingOpensTheMenuAndAClickRunsTheEntry)
{
    CallRecorder recorder;
    StandardMenuButton button(nullptr, GLOBALWIDTH, GLOBALHEIGHT, "Menü",
                              recorder.callback("button"), GLOBALFONT(),
                              {{"A", recorder.callback("A")}, {"B", recorder.callback("B")}});
    button.show();
    // The popup is placed relative to its button, so the window has to be on the screen before the
    // press.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));

    bool menuOpened = false;
    // The press runs the menu's own event loop; the click on "B" comes from inside it.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        menuOpened = menu == button.menu();
        // Without an open popup there is nothing to click. The test then fails on menuOpened below
        // instead of dereferencing null here.
        if (!menu)
            return;
        QTest::mouseClick(menu, Qt::LeftButton, {},
                          menu->actionGeometry(menu->actions().at(1)).center());
    });
    QTest::mouseClick(&button, Qt::LeftButton);

    EXPECT_TRUE(menuOpened);
    ASSERT_FALSE(recorder.calls.empty());
    // Only the first call is compared, since the button has a callback of its own that may be
    // recorded as well.
    EXPECT_EQ(recorder.calls.front(), (std::pair<QString, QVariant>{"B", QVariant()}));
}

// The signal is emitted by hand because a mouse press would open the menu. True is used because a
// button that is not checkable sends false on its own, so the value must have come from the
// signal.
TEST(StandardMenuButton, HandsItsCallbackTheCheckedFlag)
{
    CallRecorder recorder;
    StandardMenuButton button(nullptr, GLOBALWIDTH, GLOBALHEIGHT, "Menü",
                              recorder.callback("button"));
    emit button.clicked(true);
    const std::vector<std::pair<QString, QVariant>> expected{{"button", QVariant(true)}};
    EXPECT_EQ(recorder.calls, expected);
}

// The callback gets the state after the click: true for the first, false for the second. The
// setChecked at the end changes the box a third time and adds no call.
TEST(StandardCheckbox, ClickFlipsAndHandsTheNewState)
{
    CallRecorder recorder;
    StandardCheckbox box(nullptr, GLOBALWIDTH, GLOBALHEIGHT, "ist aktiv", recorder.callback("box"));
    // Shown first, so that the box has its final height when the click position is worked out from
    // it.
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // The indicator sits at the left edge; a click there toggles the box.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(8, box.height() / 2));
    box.setChecked(true);  // the program's change is no click

    const std::vector<std::pair<QString, QVariant>> expected{{"box", QVariant(true)},
                                                             {"box", QVariant(false)}};
    EXPECT_EQ(recorder.calls, expected);
}

// An empty callback can arrive through a constructor, through update_connect or in a menu entry.
// All three ways are tried here, and a click must pass over it without an exception.
TEST(Buttons, TreatAnEmptyCallbackAsNone)
{
    StandardButton standard(nullptr, {}, GLOBALHEIGHT, "x", Callback());
    standard.update_connect(Callback(), QVariant(1));
    StandardCheckbox box(nullptr, GLOBALWIDTH, GLOBALHEIGHT, "x", Callback());
    StandardMenuButton menuButton(nullptr, GLOBALWIDTH, GLOBALHEIGHT, "x", Callback(), GLOBALFONT(),
                                  {{"leer", Callback()}});
    // This single click covers both empty callbacks of the button, the one from the constructor
    // and the one added later.
    EXPECT_NO_THROW(standard.click());
    EXPECT_NO_THROW(box.click());
    EXPECT_NO_THROW(menuButton.menu()->actions().first()->trigger());
}

}  // namespace
}  // namespace quendix
