/*
 * Drives the updater window against a test release server and compares the texts, bar and button
 * states a user would see with expected lists. Constructing an UpdateWidget leads to a version
 * check on its worker thread; the answer comes back as a signal, so the tests wait with the event
 * loop running instead of reading the window straight away. A version file and a release must be
 * in place before the step that reads them: the file before the window is built, the release
 * before the update button is clicked. Some tests skip the worker and call the window's own slots
 * with made-up results, which reaches every listed failure text without staging each failure.
 */
#include "installation_and_server.h"
#include "progress_rule.h"
#include "release_server.h"
#include "scratch_directory.h"
#include "standard_output_capture.h"

#include <QuendixUpdater/app/update_widget.h>
#include <QuendixUpdater/run/updater.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QTcpServer>
#include <QTest>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

namespace quendix::testing {
namespace {

using namespace std::chrono_literals;

// Generous: parallel test processes share two cores, and every run talks TLS.
constexpr int runTimeoutMs = 60'000;

// The two executables differ in both length and fill, so comparing the installed file with
// newExecutable fails for an old file left in place as well as for one written only in part.
const QByteArray oldExecutable = patternBytes(50'000, 'o');
const QByteArray newExecutable = patternBytes(80'000, 'n');
// A release that the registry accepts: one directory, one statement.
const QByteArray goodCommands = "path::a\nsql_command_main::CREATE TABLE x (a)\n";

// What the window shows, top to bottom: label and button texts, and the bar as
// "<bar value/maximum>".
QStringList visibleTexts(const QWidget& window)
{
    // Only items placed directly in the window's layout are read; an item without a widget, such
    // as a spacer or a nested layout, is skipped. isVisibleTo asks whether a widget would show if
    // the window did, so the list is right even for a window that was never shown. A visible label
    // with no text still adds an empty string, which is why expected lists contain "".
    QStringList texts;
    const QLayout* layout = window.layout();
    for (int i = 0; i < layout->count(); ++i) {
        const QWidget* widget = layout->itemAt(i)->widget();
        if (!widget || !widget->isVisibleTo(&window))
            continue;
        // A visible widget of another kind adds nothing to the list, so a new kind of widget in
        // the window needs its own branch here before these tests can notice it.
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts << label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts << button->text();
        else if (const auto* bar = qobject_cast<const QProgressBar*>(widget))
            texts << QStringLiteral("<bar %1/%2>").arg(bar->value()).arg(bar->maximum());
    }
    return texts;
}

// Which visible label shows its text cut, or more than two lines: none when every text fits
// the fixed window. A label's text needs its height for the label's width, at most two lines;
// one that does not wrap needs its text's width too.
QStringList cutTexts(QWidget& window)
{
    // A changed text only marks the layout as outdated. Without this call the sizes read below
    // could still belong to the previous text, and a cut label could pass or a fitting one fail.
    window.layout()->activate();
    QStringList cut;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty())
            continue;
        // The font is taken from each label, as labels may differ in font and so in line height.
        const QFontMetrics metrics(label->font());
        const int width = label->contentsRect().width();
        // A wrapping label is asked for the height its text takes at the current width. A label
        // that does not wrap needs one line of its font, and its width is compared further down
        // instead.
        const int needed =
            label->wordWrap() ? label->heightForWidth(label->width()) : metrics.height();
        // The text is laid out in a rectangle of the label's inner width and far more height than
        // any text here needs, so only the width forces a wrap. Dividing by the line spacing turns
        // the height into lines: a height of 45 at a spacing of 15 gives 3, which is over the
        // limit of two.
        const int lines = label->wordWrap() ? metrics.boundingRect(QRect(0, 0, width, 10'000),
                                                                   Qt::TextWordWrap, label->text())
                                                      .height() /
                                                  metrics.lineSpacing()
                                            : 1;
        // The last condition catches a label that has its full height but is pushed past the lower
        // edge. bottom() is the last row inside the label, so in a window 200 high a label from
        // row 180 with height 20 ends at 199 and still fits.
        const bool fits =
            needed <= label->height() && lines <= 2 &&
            (label->wordWrap() || metrics.horizontalAdvance(label->text()) <= width) &&
            label->geometry().bottom() < window.height();
        if (!fits)
            cut << label->text();
    }
    return cut;
}

// What the bar and the status line held after each progress report had been applied, in the
// form of the reports themselves.
using Shown = Report;

// Common base of the window tests. Tests use showWindow when they need a window that already has
// its answer, and build the UpdateWidget themselves when they look at the time before the answer,
// use another address, or set a state without a check.
class UpdateWindowTest : public InstallationAndServer {
protected:
    // Starts without a version file, which the window shows as installed version 0.0. A test that
    // needs another installed version writes the file before it builds the window.
    UpdateWindowTest()
        : InstallationAndServer({.executable = oldExecutable, .versionFile = std::nullopt})
    {
    }

    // Returns a window that is on screen and has left its searching state, so a caller can click
    // at once. The waits use EXPECT because ASSERT needs a function that returns void; after a
    // timeout the window is returned all the same, with the failure recorded.
    std::unique_ptr<UpdateWidget> showWindow() const
    {
        auto window = std::make_unique<UpdateWidget>(server.baseUrl(), server.settings());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(waitForAnswer(*window));
        return window;
    }

    // Looks a widget up by object name and type, at any depth. A wrong name or type throws, which
    // gtest reports as a failure of the running test, where a null pointer would crash the whole
    // test process.
    template <class Widget>
    static Widget& child(const UpdateWidget& window, const char* name)
    {
        auto* widget = window.findChild<Widget*>(QString::fromLatin1(name));
        if (!widget)
            throw std::runtime_error(std::string("no child widget ") + name);
        return *widget;
    }

    // Connected after the window's own slot, so each entry shows that slot's effect.
    static void recordProgress(UpdateWidget& window, std::vector<Shown>& shown)
    {
        // The lambda keeps references to the bar, the label and the caller's vector, so the vector
        // has to live until the last report has been delivered.
        auto& bar = child<QProgressBar>(window, "progressbar_update");
        auto& status = child<QLabel>(window, "blank_label");
        // The updater lives on the worker thread and the window is the context object, so the
        // lambda runs on the window's thread. There the window's slot, connected earlier, has
        // already handled the same report.
        QObject::connect(
            window.updater.get(), &Updater::update_progress, &window,
            [&](int, int, const QString&) {
                // Stores the widgets' contents and not the signal's arguments, which are ignored
                // on purpose: the test is about what the window made of the report.
                shown.push_back({bar.value(), bar.maximum(), status.text().toStdString()});
            });
    }

    static void clickUpdate(UpdateWidget& window)
    {
        // The click is handled before this returns, so a caller can check its immediate effect on
        // the buttons. The run's signals arrive later, when the event loop turns.
        QTest::mouseClick(&child<QAbstractButton>(window, "button1_update"), Qt::LeftButton);
    }

    static bool waitForText(const QLabel& label, const QString& text)
    {
        // Compares the whole text and handles events while it waits, without which the worker's
        // signals would not reach the label. Gives false after the time limit, so callers wrap it
        // in ASSERT_TRUE.
        return QTest::qWaitFor([&] { return label.text() == text; }, runTimeoutMs);
    }

    // The searching state ends when the check's answer has arrived.
    static bool waitForAnswer(const UpdateWidget& window)
    {
        // Uses isVisibleTo and not isVisible, as the latter is false for all widgets of a window
        // that was not shown, and the wait would then end before the answer.
        const auto& searchingLabel = child<QLabel>(window, "label1_start");
        return QTest::qWaitFor([&] { return !searchingLabel.isVisibleTo(&window); }, runTimeoutMs);
    }
};

TEST_F(UpdateWindowTest, IsAFixedWindowWithItsWidgetsInTheirGroups)
{
    const auto window = showWindow();

    EXPECT_EQ(window->windowTitle(), "Quendix Updater");
    EXPECT_EQ(window->geometry(), QRect(50, 50, 500, 200));
    // Equal minimum and maximum sizes are what keep the user from resizing the window; cutTexts
    // relies on this size when it judges whether texts fit.
    EXPECT_EQ(window->minimumSize(), QSize(500, 200));
    EXPECT_EQ(window->maximumSize(), QSize(500, 200));
    EXPECT_EQ(window->styleSheet(), "background-color:#f2f2f2");
    EXPECT_TRUE(window->testAttribute(Qt::WA_StyledBackground));
    EXPECT_EQ(window->parentWidget(), nullptr);

    // children() lists the children in the order they were added, so this pins the order of
    // creation as well as the names. The layout is a child too, but no widget, and is filtered
    // out.
    QStringList created;
    for (const QObject* object : window->children())
        if (object->isWidgetType())
            created << object->objectName();
    EXPECT_EQ(created, QStringList({"blank_label", "button_close", "label1_update", "label2_update",
                                    "label3_update", "button1_update", "progressbar_update",
                                    "label1_noupdate", "label2_noupdate", "label1_start"}));
    const auto names = [](const QList<QWidget*>& widgets) {
        QStringList found;
        for (const QWidget* widget : widgets)
            found << widget->objectName();
        return found;
    };
    // The lists are compared element by element, so the order within a group counts. The close
    // button and blank_label belong to none of the three groups, as they appear in more than one
    // state.
    EXPECT_EQ(names(window->widgets_update),
              QStringList({"label1_update", "label2_update", "label3_update", "button1_update",
                           "progressbar_update"}));
    EXPECT_EQ(names(window->widgets_noupdate), QStringList({"label1_noupdate", "label2_noupdate"}));
    EXPECT_EQ(names(window->widgets_start), QStringList({"label1_start"}));
    // A QObject's slots run, for queued calls, on the thread it belongs to. Were the updater on
    // the window's thread, a check or a run would block painting and clicks.
    EXPECT_EQ(window->updater->thread(), &window->thread);
    EXPECT_TRUE(window->thread.isRunning());
}

// The check waits for the first paint; a window that is never painted still gets its answer.
TEST_F(UpdateWindowTest, AWindowNeverShownStillChecksForUpdates)
{
    UpdateWidget window(server.baseUrl(), server.settings());
    ASSERT_TRUE(waitForAnswer(window));
    // With no version file the installed version counts as 0.0, below the released 1.5, so the
    // visible update button proves that a real answer was handled and not only that the searching
    // label went away.
    EXPECT_TRUE(child<QAbstractButton>(window, "button1_update").isVisibleTo(&window));
}

// One row of the state table: the installed version and the server's reachability go in, the full
// list of visible texts comes out.
struct StateCase {
    const char* name;
    // std::nullopt leaves the installation without a version file, which is a different case from
    // a file with empty content.
    std::optional<QByteArray> localVersion;
    bool serverReachable;
    QStringList expected;
    // gtest finds this by argument lookup and prints the case's name; otherwise it would print the
    // bytes of the struct.
    friend void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }
};

// The base fixture is a plain one, so the parameter comes in through WithParamInterface; TEST_P
// needs both parts in one class.
class WindowStateAfterCheck : public UpdateWindowTest,
                              public ::testing::WithParamInterface<StateCase> {};

TEST_P(WindowStateAfterCheck, ShowsTheStateThatTheVersionsCallFor)
{
    const StateCase& c = GetParam();
    if (c.localVersion)
        writeFile(QStringLiteral("version"), *c.localVersion);
    // Nothing listens on port 1 of the loopback address.
    const QString baseUrl = c.serverReachable
                                ? server.baseUrl()
                                : QStringLiteral("https://127.0.0.1:1/quendix/releases");

    UpdateWidget window(baseUrl, server.settings());
    window.show();
    ASSERT_TRUE(waitForAnswer(window));

    EXPECT_EQ(visibleTexts(window), c.expected);
    EXPECT_EQ(cutTexts(window), QStringList());
    // Covers hidden buttons too, so a button left disabled in a group that is not on display is
    // also found.
    for (const auto* button : window.findChildren<QAbstractButton*>())
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
}

QStringList upToDate(const char* installed)
{
    // The empty third entry is the status label, which has nothing to say after a check that found
    // no update.
    return {"Installierte Version ist aktuell!",
            QStringLiteral("Installierte Version: ") + installed, "", " Beenden "};
}

QStringList unreachable(const char* installed)
{
    return {"Updateserver nicht erreichbar", QStringLiteral("Installierte Version: ") + installed,
            "Bitte Netzwerk prüfen und später erneut versuchen.\nDetails in logs/error.log.",
            " Beenden "};
}

// While searching, only the start label, the empty status label and the close button are visible;
// neither the update button nor the bar is on offer.
const QStringList searching{"Suche nach Updates ...", "", " Beenden "};

// The server offers 1.5. No file gives 0.0 and "version=1.4" gives 1.4, both lower, so the update
// group shows. "version=1.5" is equal and "version=2" is higher, so neither offers one, and the
// latter is shown as "2.0". "<bar -1/100>" is a QProgressBar that has not been given a value: its
// value lies one below the minimum of 0 and its maximum is the default 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowStateAfterCheck,
    ::testing::Values(
        StateCase{"NoVersionFile",
                  std::nullopt,
                  true,
                  {"Eine neue Version ist verfügbar!", "Installierte Version: 0.0",
                   "Neue Version: 1.5", "", "<bar -1/100>", " Download und Update ", " Beenden "}},
        StateCase{"OlderVersion",
                  "version=1.4",
                  true,
                  {"Eine neue Version ist verfügbar!", "Installierte Version: 1.4",
                   "Neue Version: 1.5", "", "<bar -1/100>", " Download und Update ", " Beenden "}},
        StateCase{"SameVersion", "version=1.5", true, upToDate("1.5")},
        StateCase{"NewerWholeVersion", "version=2", true, upToDate("2.0")},
        StateCase{"ServerUnreachable", "version=1.4", false, unreachable("1.4")}),
    [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

TEST_F(UpdateWindowTest, ClickedUpdateRunsOnTheWorkerAndEndsUpToDate)
{
    // Has to come before showWindow, since the window's check reads this file and the texts
    // asserted below depend on it.
    writeFile(QStringLiteral("version"), "version=1.4");
    server.publishRelease(QStringLiteral("1.5"), goodCommands, newExecutable);
    const auto window = showWindow();
    std::vector<Shown> shown;
    recordProgress(*window, shown);

    clickUpdate(*window);
    // The run has only been started here, and signals from the worker wait for the event loop, so
    // its end cannot have enabled the buttons again yet.
    EXPECT_FALSE(child<QAbstractButton>(*window, "button1_update").isEnabled());
    EXPECT_FALSE(child<QAbstractButton>(*window, "button_close").isEnabled());
    ASSERT_TRUE(
        waitForText(child<QLabel>(*window, "blank_label"), "Update erfolgreich abgeschlossen"));

    // The expected reports are computed from the same command text that was published, with one
    // status text per step, so a changed goodCommands needs matching texts here.
    EXPECT_EQ(shown, expectedProgress(goodCommands,
                                      {"Lege Pfad a an ...", "Download der neuen Version...",
                                       "Installieren der neuen Version...", "Update main.sql..."}));
    EXPECT_EQ(visibleTexts(*window),
              QStringList({"Installierte Version ist aktuell!", "Installierte Version: 1.5",
                           "Update erfolgreich abgeschlossen", " Beenden "}));
    EXPECT_TRUE(child<QAbstractButton>(*window, "button_close").isEnabled());
    const auto& bar = child<QProgressBar>(*window, "progressbar_update");
    // The bar is hidden by now, since the window has changed to its up-to-date group, but it keeps
    // the last values it was given, which must be a full bar.
    EXPECT_EQ(std::pair(bar.value(), bar.maximum()), std::pair(10, 10));
    EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.5");
    EXPECT_EQ(fileContent(QStringLiteral("Quendix.exe")), newExecutable);
}

TEST_F(UpdateWindowTest, FailedRunShowsTheCountAndOffersAnotherRun)
{
    writeFile(QStringLiteral("version"),
              "version=1.4");  // no release 1.5 published: no command file
    const auto window = showWindow();
    // The reference stays valid for the whole test, as the window keeps its widgets from one run
    // to the next.
    const auto& resultLine = child<QLabel>(*window, "label3_update");

    clickUpdate(*window);
    ASSERT_TRUE(waitForText(resultLine, "Fehlerhaftes Update: Es gab 1000 Fehler (Fehlercode)"));

    // The reason, not the step the run had reached.
    EXPECT_EQ(visibleTexts(*window),
              QStringList({"Eine neue Version ist verfügbar!", "Installierte Version: 1.4",
                           "Fehlerhaftes Update: Es gab 1000 Fehler (Fehlercode)",
                           "Download fehlgeschlagen, Installation unverändert.\nBitte später "
                           "erneut versuchen – Details in logs/error.log.",
                           "<bar -1/10>", " Download und Update ", " Beenden "}));
    EXPECT_EQ(cutTexts(*window), QStringList());
    for (const auto* button : window->findChildren<QAbstractButton*>())
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    // A failed run must leave the installed version as it was; otherwise the next check would hide
    // an update that was not installed.
    EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.4");

    // The same window is used again, without a new check: once the release exists, a second click
    // must succeed from the state the failure left behind.
    server.publishRelease(QStringLiteral("1.5"), goodCommands, newExecutable);
    clickUpdate(*window);
    ASSERT_TRUE(
        waitForText(child<QLabel>(*window, "blank_label"), "Update erfolgreich abgeschlossen"));
    EXPECT_EQ(fileContent(QStringLiteral("version")), "version=1.5");
    // This label was first filled for version 1.4, so the text shows that the window takes the new
    // version from the run's result.
    EXPECT_EQ(child<QLabel>(*window, "label2_noupdate").text(), "Installierte Version: 1.5");
}

TEST_F(UpdateWindowTest, WhileAnUpdateWaitsToBeCompletedItOffersNone)
{
    UpdateWidget window(server.baseUrl(), server.settings());
    // The state is set before the window is first shown, and the test waits only for the window to
    // appear, not for an answer. The update button is missing from the list below, so nothing can
    // be started over the waiting update.
    window.show_update_unfinished();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(visibleTexts(window),
              QStringList({"Update nicht abgeschlossen",
                           "Quendix kann erst nach dem Abschluss wieder arbeiten.",
                           "Das letzte Update konnte nicht abgeschlossen werden.\nBitte den "
                           "Administrator rufen – Details in logs/error.log.",
                           " Beenden "}));
    EXPECT_EQ(cutTexts(window), QStringList());
}

TEST_F(UpdateWindowTest, OutsideAnInstallationItSaysWhereToStartIt)
{
    UpdateWidget window(server.baseUrl(), server.settings());
    // Same order as for the unfinished update: first the state, then show(). The text names the
    // place to start from, and the close button is the only one offered.
    window.show_not_an_installation();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(visibleTexts(window),
              QStringList({"Kein Update möglich",
                           "Der Updater wurde nicht in einer Quendix-Installation gestartet.",
                           "Bitte im Ordner der Quendix-Installation starten.", " Beenden "}));
    EXPECT_EQ(cutTexts(window), QStringList());
}

// Every cause a run reports, as the user reads it: the result line keeps its count, the status
// line says why and what to do, and both fit the fixed window.
struct FailureCase {
    const char* name;
    // The cause selects the status text, while count below selects the result line; the two are
    // independent.
    Updater::RunFailure failure;
    // Among these rows, counts of 1000 and above carry the suffix "(Fehlercode)" and the count of
    // 3 does not. 1002 appears in full, not split into a code and a rest.
    int count;
    const char* result;
    const char* status;
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class WindowAfterAFailedRun : public UpdateWindowTest,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WindowAfterAFailedRun, SaysWhyAndWhatToDoInTextsThatFit)
{
    const FailureCase& c = GetParam();
    writeFile(QStringLiteral("version"), "version=1.4");
    const auto window = showWindow();
    // Puts the window in the middle of a run, with a step text and bar values showing. The list
    // below then proves that the failure replaced them: no step text is left, and the bar reads
    // -1/10 and not the reported 3 of 11.
    window->emit_return_update_process(3, 11, QStringLiteral("Update school_year dbs..."));

    // As the worker's two signals arrive at the end of a run.
    window->emit_return_update_result({.installedAfter = 1.4, .failure = c.failure});
    window->emit_return_update_finished(c.count);

    EXPECT_EQ(visibleTexts(*window),
              QStringList({"Eine neue Version ist verfügbar!", "Installierte Version: 1.4",
                           QString::fromUtf8(c.result), QString::fromUtf8(c.status), "<bar -1/10>",
                           " Download und Update ", " Beenden "}));
    EXPECT_EQ(cutTexts(*window), QStringList());
    // An update that waits to be completed is never run over.
    const bool waits = c.failure == Updater::RunFailure::CommitUnfinished ||
                       c.failure == Updater::RunFailure::LastUpdateUnfinished;
    // In the two waiting cases the button is still visible, as its text is in the list above, but
    // it is disabled; after the other causes the user can click again at once.
    EXPECT_EQ(child<QAbstractButton>(*window, "button1_update").isEnabled(), !waits);
}

// ReleaseFaulty has two rows, with counts 3 and 1002, to show that the suffix follows the count
// and not the cause. The line breaks inside the texts are part of what is compared, and cutTexts
// allows two lines at most, so a longer wording must be tried against the fixed width.
INSTANTIATE_TEST_SUITE_P(
    Causes, WindowAfterAFailedRun,
    ::testing::Values(
        FailureCase{"QuendixRunning", Updater::RunFailure::QuendixRunning, 2000,
                    "Fehlerhaftes Update: Es gab 2000 Fehler (Fehlercode)",
                    "Quendix läuft noch, Installation unverändert.\nBitte Quendix schließen und "
                    "erneut versuchen."},
        FailureCase{"FileInUse", Updater::RunFailure::FileInUse, 2000,
                    "Fehlerhaftes Update: Es gab 2000 Fehler (Fehlercode)",
                    "Eine Datei von Quendix ist noch geöffnet –\nbitte Quendix schließen und "
                    "erneut versuchen."},
        FailureCase{"AnotherUpdateRunning", Updater::RunFailure::AnotherUpdateRunning, 1000,
                    "Fehlerhaftes Update: Es gab 1000 Fehler (Fehlercode)",
                    "Ein anderes Update läuft gerade – bitte warten und erneut versuchen."},
        FailureCase{"LastUpdateUnfinished", Updater::RunFailure::LastUpdateUnfinished, 2000,
                    "Fehlerhaftes Update: Es gab 2000 Fehler (Fehlercode)",
                    "Das letzte Update konnte nicht abgeschlossen werden.\nBitte den "
                    "Administrator rufen – Details in logs/error.log."},
        FailureCase{"DownloadFailed", Updater::RunFailure::DownloadFailed, 1000,
                    "Fehlerhaftes Update: Es gab 1000 Fehler (Fehlercode)",
                    "Download fehlgeschlagen, Installation unverändert.\nBitte später erneut "
                    "versuchen – Details in logs/error.log."},
        FailureCase{"SignatureRefused", Updater::RunFailure::SignatureRefused, 1000,
                    "Fehlerhaftes Update: Es gab 1000 Fehler (Fehlercode)",
                    "Update nicht gültig signiert, Installation unverändert.\nBitte den "
                    "Administrator rufen – Details in logs/error.log."},
        FailureCase{"NotNewer", Updater::RunFailure::NotNewer, 1000,
                    "Fehlerhaftes Update: Es gab 1000 Fehler (Fehlercode)",
                    "Der Updateserver bietet keine neuere Version an.\nInstallation unverändert "
                    "– Details in logs/error.log."},
        FailureCase{"ReleaseFaulty", Updater::RunFailure::ReleaseFaulty, 3,
                    "Fehlerhaftes Update: Es gab 3 Fehler",
                    "Update nicht installiert, Installation unverändert –\nDetails in "
                    "logs/error.log."},
        FailureCase{"ReleaseFaultyAndAStepStopped", Updater::RunFailure::ReleaseFaulty, 1002,
                    "Fehlerhaftes Update: Es gab 1002 Fehler (Fehlercode)",
                    "Update nicht installiert, Installation unverändert –\nDetails in "
                    "logs/error.log."},
        FailureCase{"CannotWrite", Updater::RunFailure::CannotWrite, 1000,
                    "Fehlerhaftes Update: Es gab 1000 Fehler (Fehlercode)",
                    "Dateien nicht schreibbar (Speicherplatz? Rechte?).\nInstallation "
                    "unverändert – Details in logs/error.log."},
        FailureCase{"StagedFileChanged", Updater::RunFailure::StagedFileChanged, 2000,
                    "Fehlerhaftes Update: Es gab 2000 Fehler (Fehlercode)",
                    "Updatedatei entfernt (Virenscanner?), Installation unverändert.\nBitte "
                    "erneut versuchen – Details in logs/error.log."},
        FailureCase{"CommitUnfinished", Updater::RunFailure::CommitUnfinished, 2000,
                    "Fehlerhaftes Update: Es gab 2000 Fehler (Fehlercode)",
                    "Update nicht abgeschlossen – bitte den Updater neu starten.\nDetails in "
                    "logs/error.log."},
        FailureCase{"Unexpected", Updater::RunFailure::Unexpected, 1000,
                    "Fehlerhaftes Update: Es gab 1000 Fehler (Fehlercode)",
                    "Update nicht installiert, Installation unverändert –\nDetails in "
                    "logs/error.log."}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A server that gives no answer: the window is up in its searching state at once, offers no
// update while it waits, and shows that the server could not be reached once the limit that
// ends the check has passed; one error-log line says why.
struct SilentCase {
    const char* name;
    QJsonObject fault;  // on the remote version file; none: a server that never answers
    // This rate and the window, together with the deadline after them, are set so that in each row
    // one known limit passes first, and the logged reason tells which.
    std::uint64_t minimumBytesPerSecond;
    std::chrono::milliseconds speedWindow;
    std::chrono::milliseconds textDeadline;
    // The reason without its prefix and line end, which the test adds. "{server}" stands for an
    // address known only once the silent server is running.
    const char* logged;
    friend void PrintTo(const SilentCase& c, std::ostream* out) { *out << c.name; }
};

class WindowWhileTheServerIsSilent : public UpdateWindowTest,
                                     public ::testing::WithParamInterface<SilentCase> {};

TEST_P(WindowWhileTheServerIsSilent, ShowsTheSearchingStateAtOnceAndThenTheFailure)
{
    const SilentCase& c = GetParam();
    writeFile(QStringLiteral("version"), "version=1.4");
    // A second server beside the fixture's own, used by the row without a fault. The rows with a
    // fault use the fixture's server, which does answer but misbehaves on the version file.
    const ReleaseServer silent = ReleaseServer::silent();
    ASSERT_FALSE(silent.baseUrl().isEmpty()) << silent.startError().toStdString();
    if (!c.fault.isEmpty())
        server.setFault(QStringLiteral("config/version"), c.fault);
    // Short limits, each one long enough that the window is surely shown before it passes.
    HttpsSettings settings = server.settings(3s, 3s);
    // Replaces the defaults with the row's limits before the window is built, since the check
    // starts on its own after the window is shown.
    settings.minimumSpeedWindow = c.speedWindow;
    settings.minimumBytesPerSecond = c.minimumBytesPerSecond;
    settings.textDeadline = c.textDeadline;
    std::unique_ptr<UpdateWidget> window;  // outlives the capture, as the check's line is all

    // The capture starts before the window exists and ends after its answer has been shown, so
    // whatever the check logs falls inside it.
    const std::string log = standardOutputOf([&] {
        window = std::make_unique<UpdateWidget>(
            c.fault.isEmpty() ? silent.baseUrl() : server.baseUrl(), settings);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

        // Read straight after the window appears and before any wait for the answer; a window that
        // blocked on the request would not get this far in time.
        EXPECT_EQ(visibleTexts(*window), searching);
        EXPECT_TRUE(child<QAbstractButton>(*window, "button_close").isEnabled());
        ASSERT_TRUE(waitForAnswer(*window));
        EXPECT_EQ(visibleTexts(*window), unreachable("1.4"));
    });
    // An ASSERT inside the lambda leaves only the lambda. Without this check the test would go on
    // to compare a log that was cut short.
    ASSERT_FALSE(HasFatalFailure());
    // "{server}": the silent server's host and port, which the line names.
    const QString logged = QString::fromUtf8(c.logged).replace(QStringLiteral("{server}"),
                                                               QUrl(silent.baseUrl()).authority());
    // The whole output is compared, so a second line, or the same failure logged twice, fails the
    // test.
    EXPECT_EQ(log, "version check failed: " + logged.toStdString() + "\n");
}

// Both drip rows send the file the same way and differ in limits. With 1024 bytes per second over
// 3 s and a deadline of 60 s, the speed limit ends the check: "too slow". With only 1 byte per
// second demanded and a deadline of 3 s, the speed is enough and the deadline ends it.
INSTANTIATE_TEST_SUITE_P(
    Servers, WindowWhileTheServerIsSilent,
    ::testing::Values(
        SilentCase{"NoHandshake", {}, 1024, 3s, 60s, "connect timeout to {server}"},
        // The speed window well past the 3 s stall limit: a stalled body is "no data for too
        // long" however late the checks run on a loaded machine.
        SilentCase{
            "StallAfterHeaders", {{"stall_after", 0}}, 1024, 6s, 60s, "no data for too long"},
        // The speed window ends long before the dripped file does.
        SilentCase{"Drip", {{"drip", 0.5}}, 1024, 3s, 60s, "too slow"},
        SilentCase{
            "DripFastEnoughForTheSpeedLimit", {{"drip", 0.5}}, 1, 3s, 3s, "deadline passed"}),
    [](const ::testing::TestParamInfo<SilentCase>& info) { return std::string(info.param.name); });

// Only the cancel can end the check: its one limit lies beyond the test's run, so a close
// that left the request running would hang until the suite's time guard ends the test.
TEST_F(UpdateWindowTest, ClosingDuringTheCheckCancelsItsRequest)
{
    // Takes the connection and never answers, not even the TLS handshake: once it has taken
    // one, the check's request is under way.
    QTcpServer silent;
    // Without a port argument the system picks a free one, so test processes running side by side
    // do not collide; serverPort() gives it below.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    HttpsSettings settings;
    settings.connectTimeout = std::chrono::hours(1);
    auto window = std::make_unique<UpdateWidget>(
        QStringLiteral("https://127.0.0.1:%1/quendix/releases").arg(silent.serverPort()), settings);

    const std::string log = standardOutputOf([&] {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_EQ(visibleTexts(*window), searching);
        // The pending connection is noticed by this thread's event loop, which qWaitFor keeps
        // turning. Closing earlier could come before the request and would then test nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return silent.hasPendingConnections(); }, runTimeoutMs));

        QTest::mouseClick(&child<QAbstractButton>(*window, "button_close"), Qt::LeftButton);
        // Closing hides the window at once, before the worker has finished; the waiting is left to
        // the destructor.
        EXPECT_FALSE(window->isVisible());
        window.reset();  // waits for the worker thread
    });

    // A check cancelled by the user is no failure: the "version check failed" line of the other
    // tests must not appear. The window is destroyed inside the capture, so a line written while
    // the worker ends would be seen.
    EXPECT_EQ(log, "");
}

}  // namespace
}  // namespace quendix::testing
