/*
 * Checks the styled widgets from outside: how they look when rendered, which sizes and policies
 * they fix, what text they show and when they run their callbacks. Most tests are tables whose
 * rows hold a case name, usually a way to build the widget, and the expected values; a loop builds
 * or reads the widget and compares. SCOPED_TRACE puts the case name into a failure message, so
 * names must tell the rows of a table apart. Expected values come from the shared global colours
 * and fonts or from a plain Qt widget where the styled one should match Qt, and are written out
 * otherwise.
 */
#include "widget_test_helpers.h"

#include <quendix/elements/default_group_box.h>
#include <quendix/elements/default_label1.h>
#include <quendix/elements/default_line_edit1.h>
#include <quendix/elements/default_progres_bar.h>
#include <quendix/elements/default_text_edit1.h>
#include <quendix/elements/head_label1.h>
#include <quendix/elements/head_label2.h>

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <functional>
#include <type_traits>

namespace quendix {
namespace {

using test::CallRecorder;
using test::expectHeight;
using test::expectWidth;
using test::hostColour;
using test::renderedOnHost;
using test::ShownColours;
using test::shownColours;

using Factory = std::function<QWidget*(QWidget* host)>;

// A group box is always placed inside a window.
static_assert(!std::is_default_constructible_v<DefaultGroupBox>);
// A title alone must not compile either, so a forgotten parent stops the build instead of giving a
// box without a window.
static_assert(!std::is_constructible_v<DefaultGroupBox, const QString&>);

// Each widget's colours as rendered: its text, its background (the host's where it is
// transparent), and its bottom edge, which is the border where it has one.
TEST(StyledWidgets, ShowTheirColours)
{
    // Expected as the bottom edge of the edits and group boxes. The labels have no border, so
    // their third colour repeats the second.
    const QColor border(GLOBAL_BORDER_COLOR);
    const QColor transparent = hostColour;
    // Read from a plain label, because without a text colour in the sheet the platform's palette
    // decides.
    const QColor qtsText = QLabel().palette().color(QPalette::WindowText);
    const struct {
        const char* name;
        Factory make;
        // The order here is text, background, bottom edge, while the constructors take the
        // background before the text. HeadLabel2 built with "black", "white" is therefore expected
        // as white, black, black; a swapped pair of constructor arguments would show up in that
        // row.
        ShownColours shown;
    } cases[] = {
        {"HeadLabel1 defaults",
         [](QWidget* h) { return new HeadLabel1(h, 0, 0, "W"); },
         {QColor(GLOBAL_TEXTCOLOR_HEADER1), QColor(GLOBAL_BACKGROUND), QColor(GLOBAL_BACKGROUND)}},
        {"HeadLabel2 own colours: background first, text second",
         [](QWidget* h) { return new HeadLabel2(h, 0, 0, "W", "black", "white"); },
         {QColor("white"), QColor("black"), QColor("black")}},
        {"DefaultLabel1 defaults: transparent",
         [](QWidget* h) { return new DefaultLabel1(h, {}, {}, "W"); },
         {QColor(GLOBAL_TEXTCOLOR), transparent, transparent}},
        {"DefaultLabel1 without any colour: Qt's text, transparent",
         [](QWidget* h) { return new DefaultLabel1(h, {}, {}, "W", std::nullopt, std::nullopt); },
         {qtsText, transparent, transparent}},
        {"DefaultLabel1 with a background",
         [](QWidget* h) { return new DefaultLabel1(h, {}, {}, "W", "#bd9f9f"); },
         {QColor(GLOBAL_TEXTCOLOR), QColor("#bd9f9f"), QColor("#bd9f9f")}},
        {"DefaultLabel1 with both colours",
         [](QWidget* h) { return new DefaultLabel1(h, {}, {}, "W", "red", "white"); },
         {QColor("white"), QColor("red"), QColor("red")}},
        {"DefaultLineEdit1 defaults",
         [](QWidget* h) { return new DefaultLineEdit1(h, {}, {}, "W"); },
         {QColor(GLOBAL_TEXTCOLOR_LIGHT), QColor("#1c3670"), border}},
        {"DefaultTextEdit1 own colours: background first, text second",
         [](QWidget* h) { return new DefaultTextEdit1(h, {}, {}, "W", "white", "black"); },
         {QColor("black"), QColor("white"), border}},
        {"DefaultGroupBox defaults",
         [](QWidget* h) { return new DefaultGroupBox(h, "W"); },
         {QColor(GLOBAL_TEXTCOLOR), QColor(GLOBAL_BACKGROUND), border}},
        {"DefaultGroupBox own colours: background first, text second",
         [](QWidget* h) { return new DefaultGroupBox(h, "W", GLOBALFONT(), "navy", "yellow"); },
         {QColor("yellow"), QColor("navy"), border}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case, so that no widget of an earlier row is in the picture. It is
        // the parent handed to the factory, which is why the result of new is not deleted here.
        QWidget host;
        EXPECT_EQ(shownColours(renderedOnHost(host, *c.make(&host))), c.shown);
    }
}

TEST(DefaultProgresBar, LooksLikeQtsOwnBar)
{
    // Each bar gets a host of its own, so both are drawn alone and under the same conditions and
    // the two renderings can be compared as a whole.
    QWidget host;
    QWidget plainHost;
    DefaultProgresBar bar(&host);
    QProgressBar plain(&plainHost);
    // The cast gives the list a single element type; pointers to two different classes would not
    // deduce. A value between the ends makes both the filled and the empty part count in the
    // comparison.
    for (QProgressBar* each : {static_cast<QProgressBar*>(&bar), &plain})
        each->setValue(40);
    EXPECT_EQ(renderedOnHost(host, bar), renderedOnHost(plainHost, plain));
}

TEST(StyledWidgets, FixSizesAndPoliciesAsGiven)
{
    // The rule differs by widget. A line edit expands as soon as it has no width, even with its
    // height fixed at GLOBALHEIGHT. A text edit expands only when neither size is given: a height
    // of 80 alone already brings back Qt's policy.
    const QSizePolicy expanding(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const struct {
        const char* name;
        Factory make;
        // An empty optional here and in the next field means that the dimension is expected to
        // stay free. A size of 0 passed to a constructor counts as not given, so those rows expect
        // empty optionals and not 0.
        std::optional<int> width;
        std::optional<int> height;
        // Taken from a fresh Qt widget where the styled one should leave the policy alone, so the
        // table holds no copy of Qt's own defaults.
        QSizePolicy policy;
    } cases[] = {
        {"DefaultLabel1 defaults are free",
         [](QWidget* h) { return new DefaultLabel1(h); },
         {},
         {},
         QLabel().sizePolicy()},
        {"DefaultLabel1 width 30",
         [](QWidget* h) { return new DefaultLabel1(h, 30); },
         30,
         {},
         QLabel().sizePolicy()},
        {"DefaultLabel1 height 20",
         [](QWidget* h) { return new DefaultLabel1(h, {}, 20); },
         {},
         20,
         QLabel().sizePolicy()},
        {"DefaultLabel1 zero means free",
         [](QWidget* h) { return new DefaultLabel1(h, 0, 0); },
         {},
         {},
         QLabel().sizePolicy()},
        {"HeadLabel1 ignores its size",
         [](QWidget* h) { return new HeadLabel1(h, 50, 50); },
         {},
         {},
         QLabel().sizePolicy()},
        {"HeadLabel2 ignores its size",
         [](QWidget* h) { return new HeadLabel2(h, 50, 50); },
         {},
         {},
         QLabel().sizePolicy()},
        {"DefaultLineEdit1 defaults: 30 high, expanding",
         [](QWidget* h) { return new DefaultLineEdit1(h); },
         {},
         GLOBALHEIGHT,
         expanding},
        {"DefaultLineEdit1 width 40 keeps Qt's policy",
         [](QWidget* h) { return new DefaultLineEdit1(h, 40); }, 40, GLOBALHEIGHT,
         QLineEdit().sizePolicy()},
        {"DefaultLineEdit1 without height",
         [](QWidget* h) { return new DefaultLineEdit1(h, {}, std::nullopt); },
         {},
         {},
         expanding},
        {"DefaultLineEdit1 width 0 counts as none",
         [](QWidget* h) { return new DefaultLineEdit1(h, 0, 0); },
         {},
         {},
         expanding},
        {"DefaultTextEdit1 defaults: free, expanding",
         [](QWidget* h) { return new DefaultTextEdit1(h); },
         {},
         {},
         expanding},
        {"DefaultTextEdit1 height only: no expanding",
         [](QWidget* h) { return new DefaultTextEdit1(h, {}, 80); },
         {},
         80,
         QTextEdit().sizePolicy()},
        {"DefaultTextEdit1 width only: no expanding",
         [](QWidget* h) { return new DefaultTextEdit1(h, 120); },
         120,
         {},
         QTextEdit().sizePolicy()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        const QWidget* widget = c.make(&host);
        expectWidth(*widget, c.width);
        expectHeight(*widget, c.height);
        EXPECT_EQ(widget->sizePolicy(), c.policy);
    }
}

TEST(StyledEdits, StartWithThePlaceholderText)
{
    QWidget host;
    // The "--" is real content, returned by text(), and not Qt's placeholder property, so code
    // that reads a number from the field has to cope with it. Each temporary is destroyed at the
    // end of its line and leaves the host's children by itself.
    EXPECT_EQ(DefaultLineEdit1(&host).text(), "--");
    EXPECT_EQ(DefaultTextEdit1(&host).toPlainText(), "--");
}

TEST(StyledLabels, AlignTextAndFontAsTheirKind)
{
    // Declared before the table, because the labels built there take it as parent and the raw
    // pointers are valid only while it lives.
    QWidget host;
    const struct {
        const char* name;
        QLabel* label;
        Qt::Alignment alignment;
        // DefaultLabel1 and HeadLabel2 are expected with the same default text and alignment;
        // their rows differ in the font.
        QString text;
        QFont font;
    } cases[] = {
        {"HeadLabel1", new HeadLabel1(&host), Qt::AlignRight | Qt::AlignVCenter, "Headlabel1",
         GLOBALFONT_HEADER1()},
        {"HeadLabel2", new HeadLabel2(&host), Qt::AlignHCenter | Qt::AlignVCenter, "Headlabel2",
         GLOBALFONT_HEADER1()},
        {"DefaultLabel1", new DefaultLabel1(&host), Qt::AlignHCenter | Qt::AlignVCenter,
         "Headlabel2", GLOBALFONT()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.label->alignment(), c.alignment);
        EXPECT_EQ(c.label->text(), c.text);
        EXPECT_EQ(c.label->font(), c.font);
    }
}

TEST(StyledWidgets, ShowTheTextFormOfNumbers)
{
    QWidget host;
    const struct {
        const char* name;
        // One type takes whole numbers, floating numbers and text, and the form follows the type:
        // 2.0 keeps its decimal, while the int 7 gets none. A floating number is written with as
        // many digits as it takes to read the same value back, so 0.1 + 0.2 shows 17 of them.
        DisplayText value;
        QString shown;
    } cases[] = {
        {"whole number", 7, "7"},
        {"negative whole number", -12, "-12"},
        {"floating number keeps one decimal", 2.0, "2.0"},
        {"shortest decimal", 0.1 + 0.2, "0.30000000000000004"},
        {"text unchanged", QStringLiteral(" /Wochen"), " /Wochen"},
        {"non-ASCII text", "Löschen", "Löschen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same value goes through three widgets, so the number format has to be the same in
        // labels and edits.
        EXPECT_EQ(DefaultLabel1(&host, {}, {}, c.value).text(), c.shown);
        EXPECT_EQ(DefaultLineEdit1(&host, {}, {}, c.value).text(), c.shown);
        EXPECT_EQ(DefaultTextEdit1(&host, {}, {}, c.value).toPlainText(), c.shown);
    }
}

TEST(DefaultLabel1, ChangeTxtcolorAppendsAndTheLastColourShows)
{
    QWidget host;
    // No background still writes a declaration: the sheet starts as "color:
    // white;background-color:transparent;". The appended colours below rely on its closing
    // semicolon.
    DefaultLabel1 label(&host, {}, {}, "x", std::nullopt, "white");
    // The label is never shown, so polishing is forced here; otherwise the palette might not
    // reflect the style sheet yet.
    label.ensurePolished();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor("white"));

    label.change_txtcolor("#ff0000");
    EXPECT_EQ(label.stylesheet, "color: white;background-color:transparent;color: #ff0000;");
    // The public member and Qt's own property must agree after each change, since the next change
    // builds on the member.
    EXPECT_EQ(label.styleSheet(), label.stylesheet);
    label.ensurePolished();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor("#ff0000"));

    // The older colours stay in the string and the last declaration wins. The sheet therefore
    // grows with each call, here to three color entries after two changes.
    label.change_txtcolor("blue");
    EXPECT_EQ(label.stylesheet,
              "color: white;background-color:transparent;color: #ff0000;color: blue;");
    label.ensurePolished();
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor("blue"));
}

TEST(DefaultLabel1, ChangeTxtcolorAppliesTheUsersExtendedSheet)
{
    DefaultLabel1 label;
    // This changes only the member. Qt sees the addition when change_txtcolor appends its colour
    // and applies the whole string, so text added by hand survives and stands before the new
    // colour.
    label.stylesheet += "font-weight: bold;";
    label.change_txtcolor("red");
    EXPECT_EQ(label.styleSheet(),
              "color: #383838;background-color:transparent;font-weight: bold;color: red;");
}

TEST(DefaultLineEdit1, CallsBackOnEveryChangeButNotForItsInitialText)
{
    const struct {
        const char* name;
        // Three states matter. Without a value the callback gets the new text; with one it gets
        // that value instead of the text; and an invalid QVariant still counts as a value and is
        // passed on. The last row would fail if the widget tested isValid() and not the optional.
        std::optional<QVariant> onClickArgs;
        std::function<void(DefaultLineEdit1&)> act;
        std::vector<QVariant> arguments;
    } cases[] = {
        {"built only", std::nullopt, [](DefaultLineEdit1&) {}, {}},
        {"set to the same text", std::nullopt, [](DefaultLineEdit1& e) { e.setText("--"); }, {}},
        {"set by program: the new text",
         std::nullopt,
         [](DefaultLineEdit1& e) { e.setText("4.5"); },
         {QVariant("4.5")}},
        {"set by program: onClickArgs only",
         QVariant(5),
         [](DefaultLineEdit1& e) { e.setText("4.5"); },
         {QVariant(5)}},
        {"typed: one call per key with the text so far",
         std::nullopt,
         [](DefaultLineEdit1& e) {
             // Clearing "--" is a change of its own and accounts for the first, empty argument;
             // the two keys then give "1" and "12".
             e.clear();
             QTest::keyClicks(&e, "12");
         },
         {QVariant(""), QVariant("1"), QVariant("12")}},
        {"typed with onClickArgs",
         QVariant("row"),
         [](DefaultLineEdit1& e) {
             // The first key replaces the selected text in one change, so two keys make two calls
             // and there is no call with an empty text as after clear().
             e.selectAll();
             QTest::keyClicks(&e, "ab");
         },
         {QVariant("row"), QVariant("row")}},
        {"an invalid onClickArgs is still handed over",
         QVariant(),
         [](DefaultLineEdit1& e) { e.setText("x"); },
         {QVariant()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built before the edit and so destroyed after it, which keeps the recorder alive for as
        // long as the edit can call back.
        CallRecorder recorder;
        // The callback stands behind the styling parameters, so the defaults have to be written
        // out to reach it.
        DefaultLineEdit1 edit(nullptr, {}, GLOBALHEIGHT, "--", "#1c3670", GLOBAL_TEXTCOLOR_LIGHT,
                              GLOBALFONT(), recorder.callback("edit"), c.onClickArgs);
        c.act(edit);
        std::vector<QVariant> arguments;
        for (const auto& call : recorder.calls)
            arguments.push_back(call.second);
        // Compares number, order and values of the calls at once; an extra call for the initial
        // text would fail here as well.
        EXPECT_EQ(arguments, c.arguments);
    }
}

TEST(DefaultTextEdit1, CallsBackWithoutArgumentOnEveryChange)
{
    CallRecorder recorder;
    DefaultTextEdit1 edit(nullptr, {}, {}, "<b>fett</b>", "#1c3670", GLOBAL_TEXTCOLOR_LIGHT,
                          GLOBALFONT(), recorder.callback("text"));
    // Rich text is recognised, and the initial content runs no callback.
    EXPECT_EQ(edit.toPlainText(), "fett");
    EXPECT_TRUE(recorder.calls.empty());

    edit.setPlainText("neu");
    ASSERT_EQ(recorder.calls.size(), 1u);
    // Unlike the line edit, this one passes no text, which the recorder shows as an invalid
    // QVariant. Owners have to read the content from the widget.
    EXPECT_FALSE(recorder.calls[0].second.isValid());

    // After setPlainText the cursor stands at the start, so without this the keys would give
    // "!?neu".
    edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&edit, "!?");
    EXPECT_EQ(edit.toPlainText(), "neu!?");
    ASSERT_EQ(recorder.calls.size(), 3u) << "one call per typed key";
    for (const auto& call : recorder.calls)
        EXPECT_FALSE(call.second.isValid());
}

TEST(DefaultGroupBox, TakesTitleAndFont)
{
    // The boxes are declared after their parent and destroyed before it. In the other order the
    // host would delete objects that live on the stack.
    QWidget host;
    QFont font("verdana", 14);
    const DefaultGroupBox defaults(&host);
    const DefaultGroupBox custom(&host, "Lehrer", font);
    EXPECT_EQ(defaults.title(), "Header");
    EXPECT_EQ(defaults.font(), GLOBALFONT());
    EXPECT_EQ(custom.title(), "Lehrer");
    EXPECT_EQ(custom.font(), font);
    EXPECT_EQ(defaults.parentWidget(), &host);
}

TEST(StyledWidgets, TreatAnEmptyCallbackAsNone)
{
    DefaultLineEdit1 line(nullptr, {}, GLOBALHEIGHT, "--", "#1c3670", GLOBAL_TEXTCOLOR_LIGHT,
                          GLOBALFONT(), Callback());
    DefaultTextEdit1 text(nullptr, {}, {}, "--", "#1c3670", GLOBAL_TEXTCOLOR_LIGHT, GLOBALFONT(),
                          Callback());
    // Both new texts differ from "--", so the change is signalled and the path that would run a
    // callback is really taken.
    EXPECT_NO_THROW(line.setText("x"));
    EXPECT_NO_THROW(text.setText("x"));
}

}  // namespace
}  // namespace quendix
