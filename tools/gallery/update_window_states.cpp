// QuendixUpdaterStates DIR: writes the update window in each of its states as DIR/<state>.png,
// for the gallery in docs/update-window/. The states are set through the window's slots, as
// the worker's signals set them; its own version check goes to an address where nothing
// listens and is answered before the first state is set.

#include <QuendixUpdater/app/update_widget.h>
#include <QuendixUpdater/release/release_repository.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTextStream>

#include <functional>
#include <utility>
#include <vector>

namespace {

using quendix::UpdateWidget;
using Failure = quendix::Updater::RunFailure;

// Handling one batch of events can post more, such as layout and repaint requests, so several
// passes are made. It does not wait for events that are still to come.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Takes the disappearance of the searching label as the sign that the window's version check has
// been answered, and returns false if it is still there after about 30 seconds.
bool waitForCheck(const UpdateWidget& window)
{
    // The label is found by its object name and used without a null test, so this name must match
    // the one set in UpdateWidget.
    const auto* searching = window.findChild<QLabel*>(QStringLiteral("label1_start"));
    QElapsedTimer timer;
    timer.start();
    while (searching->isVisibleTo(&window) && timer.elapsed() < 30'000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // The label is looked at once more, so an answer that arrives in the last round counts even if
    // the time has run out.
    return !searching->isVisibleTo(&window);
}

// findChildren searches the whole widget tree below the window, so nested buttons are reached too.
void setButtonsEnabled(UpdateWidget& window, bool enabled)
{
    for (auto* button : window.findChildren<QAbstractButton*>())
        button->setEnabled(enabled);
}

// Replays a run that breaks off: offer, progress, result, end. The buttons are disabled before the
// later slots run, so those slots decide which ones are usable in the picture. The installed
// version stays at 1.4, as the run did not reach 1.5.
void failedRun(UpdateWidget& window, Failure failure, int count)
{
    window.emit_return_version(1.4, 1.5, true);
    setButtonsEnabled(window, false);
    window.emit_return_update_process(5, 11, QStringLiteral("Update school_year dbs..."));
    window.emit_return_update_result({.installedAfter = 1.4, .failure = failure});
    window.emit_return_update_finished(count);
}

// The name becomes the file name of the picture, and `set` receives a window whose own version
// check is already over.
struct State {
    const char* name;
    std::function<void(UpdateWidget&)> set;
};

}  // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    // The list includes the program name, so two entries mean exactly one directory argument.
    if (arguments.size() != 2) {
        QTextStream(stderr) << "usage: QuendixUpdaterStates DIR\n";
        return 64;
    }
    const QDir target(arguments[1]);
    // Creates missing parent directories as well and succeeds if the directory already exists, so
    // a repeated run replaces the pictures.
    if (!QDir().mkpath(target.path()))
        return 1;

    const std::vector<State> states{
        {"update-available", [](UpdateWidget& w) { w.emit_return_version(1.4, 1.5, true); }},
        {"up-to-date", [](UpdateWidget& w) { w.emit_return_version(1.5, 1.5, false); }},
        {"server-unreachable", [](UpdateWidget& w) { w.emit_return_version(1.4, 0.0, false); }},
        {"running",
         [](UpdateWidget& w) {
             // No result or finish slot follows in this state, which leaves the window in the
             // middle of a run.
             w.emit_return_version(1.4, 1.5, true);
             setButtonsEnabled(w, false);
             w.emit_return_update_process(
                 4, 15, QStringLiteral("Lege Datei res/vorlagen/Deputat-Vorlage.csv an ..."));
         }},
        {"installed",
         [](UpdateWidget& w) {
             w.emit_return_version(1.4, 1.5, true);
             w.emit_return_update_result({.installedAfter = 1.5});
             w.emit_return_update_finished(0);
         }},
        {"failed-quendix-running",
         [](UpdateWidget& w) { failedRun(w, Failure::QuendixRunning, 2000); }},
        {"failed-file-in-use", [](UpdateWidget& w) { failedRun(w, Failure::FileInUse, 2000); }},
        {"failed-another-update",
         [](UpdateWidget& w) { failedRun(w, Failure::AnotherUpdateRunning, 1000); }},
        {"failed-last-update-unfinished",
         [](UpdateWidget& w) { failedRun(w, Failure::LastUpdateUnfinished, 2000); }},
        {"failed-download", [](UpdateWidget& w) { failedRun(w, Failure::DownloadFailed, 1000); }},
        {"failed-signature",
         [](UpdateWidget& w) { failedRun(w, Failure::SignatureRefused, 1000); }},
        {"failed-not-newer", [](UpdateWidget& w) { failedRun(w, Failure::NotNewer, 1000); }},
        {"failed-release-faulty", [](UpdateWidget& w) { failedRun(w, Failure::ReleaseFaulty, 2); }},
        {"failed-cannot-write", [](UpdateWidget& w) { failedRun(w, Failure::CannotWrite, 1000); }},
        {"failed-staged-file-changed",
         [](UpdateWidget& w) { failedRun(w, Failure::StagedFileChanged, 2000); }},
        {"failed-commit-unfinished",
         [](UpdateWidget& w) { failedRun(w, Failure::CommitUnfinished, 2000); }},
        {"failed-stopped", [](UpdateWidget& w) { failedRun(w, Failure::Stopped, 1000); }},
        {"not-an-installation", [](UpdateWidget& w) { w.show_not_an_installation(); }},
        {"update-unfinished", [](UpdateWidget& w) { w.show_update_unfinished(); }},
    };

    const QString nowhere = QStringLiteral("https://127.0.0.1:1/quendix/releases");
    {
        // Before its check has answered: the searching state.
        UpdateWidget window(nowhere);
        // There is no waitForCheck() here, because the picture must show the window before the
        // answer. The enclosing block destroys this window before the loop creates the next.
        window.show();
        settle();
        if (!window.grab().save(target.filePath(QStringLiteral("searching.png")), "PNG"))
            return 1;
    }
    for (const State& state : states) {
        // A new window for each state keeps texts and button states from carrying over from the
        // one before.
        UpdateWidget window(nowhere);
        window.show();
        // Without this wait, the answer to the window's own check could arrive after state.set()
        // and replace the state to be pictured.
        if (!waitForCheck(window))
            return 1;
        state.set(window);
        settle();
        const QString file =
            target.filePath(QString::fromLatin1(state.name) + QStringLiteral(".png"));
        // The first picture that cannot be written ends the program with status 1; those already
        // saved remain.
        if (!window.grab().save(file, "PNG")) {
            QTextStream(stderr) << "cannot write " << file << '\n';
            return 1;
        }
    }
    return 0;
}
