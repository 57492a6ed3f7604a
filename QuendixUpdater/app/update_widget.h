#pragma once
// The update application's only window. It owns the worker and its thread, shows whether an
// update is available and follows an update run. Everything from the worker arrives as
// queued signals; the worker never touches a widget.

#include <QuendixUpdater/release/build_settings.h>
#include <QuendixUpdater/run/updater.h>
#include <QuendixUpdater/transport/https_client.h>
#include <QuendixUpdater/trust/release_trust.h>

#include <QList>
#include <QString>
#include <QThread>
#include <QWidget>

#include <memory>

namespace quendix {

class DefaultLabel1;
class DefaultProgresBar;
class HeadLabel2;
class OpenButton;
class StandardButton;

class UpdateWidget : public QWidget {
    Q_OBJECT

public:
    // The release settings reach the worker unchanged. The window starts in its searching
    // state; the version check runs on the worker thread and its answer switches the window
    // to state 0 or 1 (or to "Updateserver nicht erreichbar" when no released version could
    // be read).
    explicit UpdateWidget(QString releaseBaseUrl = defaultReleaseBaseUrl(),
                          HttpsSettings https = defaultHttpsSettings(),
                          ReleaseTrust trust = defaultReleaseTrust());
    // Stops a run at its next safe point, ends the worker thread and waits for it before
    // the worker is destroyed.
    ~UpdateWidget() override;

    UpdateWidget(const UpdateWidget&) = delete;
    UpdateWidget& operator=(const UpdateWidget&) = delete;

    // The worker thread, started here; it runs its own event loop. (The name hides
    // QObject::thread(), the window's own thread, which is the main thread.)
    QThread thread;
    // The worker, living on `thread` from the end of its construction on.
    std::unique_ptr<Updater> updater;

    // The widgets of the update-available, up-to-date and searching states.
    QList<QWidget*> widgets_update;
    QList<QWidget*> widgets_noupdate;
    QList<QWidget*> widgets_start;

signals:
    void signal_update();

public slots:
    void emit_return_version(double current_version, double new_version, bool update_available);
    void emit_return_update_process(int num, int num_total, const QString& label);
    // Arrives right before emit_return_update_finished: what the finished run did, for the
    // status line, the result line and the installed version.
    void emit_return_update_result(const quendix::RunResult& result);
    void emit_return_update_finished(int errors);
    // 0: update available, 1: up to date; the searching state is left in either case.
    void update_layout(int state);
    // The failure state of a window started outside an installation: no version check, no
    // update offered, only " Beenden ". Called before the window is first shown.
    void show_not_an_installation();
    // The state of a window started while update.journal waits to be completed: the databases
    // may hold part of that update, so no check runs and no update is offered, only
    // " Beenden ". Called before the window is first shown.
    void show_update_unfinished();

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void update_clicked();

private:
    void startCheck();
    void setUpWindow();
    void startWorker(QString releaseBaseUrl, HttpsSettings https, ReleaseTrust trust);
    void createChildren();
    void layOutChildren();
    void stopWorker();
    void showNoUpdatePossible(const QString& head, const QString& detail, const QString& status);

    bool checkStarted = false;
    RunResult finishedRun;                 // until its update_finished arrives
    DefaultLabel1* blank_label = nullptr;  // the status line
    StandardButton* button_close = nullptr;
    HeadLabel2* label1_update = nullptr;
    HeadLabel2* label2_update = nullptr;
    HeadLabel2* label3_update = nullptr;
    OpenButton* button1_update = nullptr;
    DefaultProgresBar* progressbar_update = nullptr;
    HeadLabel2* label1_noupdate = nullptr;
    HeadLabel2* label2_noupdate = nullptr;
    HeadLabel2* label1_start = nullptr;
};

}  // namespace quendix
