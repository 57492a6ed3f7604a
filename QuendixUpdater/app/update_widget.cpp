#include <QuendixUpdater/app/update_widget.h>

#include <QuendixUpdater/app/failure_status.h>
#include <QuendixUpdater/release/release_repository.h>
#include <QuendixUpdater/run/updater.h>

#include <quendix/elements/default_label1.h>
#include <quendix/elements/default_progres_bar.h>
#include <quendix/elements/head_label2.h>
#include <quendix/elements/open_button.h>
#include <quendix/elements/standard_button.h>
#include <quendix/globals/globals.h>

#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace quendix {

namespace {

constexpr int windowX = 50;
constexpr int windowY = 50;
constexpr int windowWidth = 500;
constexpr int windowHeight = 200;
// Tight enough that a failed run's state, with its two-line status, fits the fixed height:
// three headings, the status, the bar and two buttons take 168 of the 200 pixels.
constexpr int layoutMarginX = 11;
constexpr int layoutMarginY = 5;
constexpr int layoutSpacing = 3;

// The version check waits for the first paint: loading the HTTPS stack on the worker thread
// while the window is still being built delays that paint by about a quarter. A window that
// is not painted by then (started minimised or covered) starts the check all the same.
constexpr int latestCheckStartMs = 250;

// The bar is full once a run has installed its release, whatever maximum its reports carried,
// and empty once one ended without: nothing of the release is installed.
constexpr int finishedProgress = 10;

enum State { UpdateAvailable = 0, UpToDate = 1 };

HeadLabel2* headLabel(QWidget* parent, const QString& objectName, const QString& text)
{
    auto* label = new HeadLabel2(parent, GLOBALWIDTH, GLOBALHEIGHT, text);
    label->setObjectName(objectName);
    return label;
}

void setGroupVisible(const QList<QWidget*>& widgets, bool visible)
{
    for (QWidget* widget : widgets)
        widget->setVisible(visible);
}

}  // namespace

UpdateWidget::UpdateWidget(QString releaseBaseUrl, HttpsSettings https, ReleaseTrust trust)
    : QWidget(nullptr)
{
    setUpWindow();
    startWorker(std::move(releaseBaseUrl), std::move(https), std::move(trust));
    createChildren();
    setGroupVisible(widgets_noupdate, false);
    setGroupVisible(widgets_update, false);
    layOutChildren();
    QTimer::singleShot(latestCheckStartMs, this, &UpdateWidget::startCheck);
}

void UpdateWidget::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Queued, so that the painted window reaches the screen before the worker loads anything.
    if (!checkStarted)
        QMetaObject::invokeMethod(this, &UpdateWidget::startCheck, Qt::QueuedConnection);
}

// On the worker thread, so the window shows its searching state whatever the network does;
// get_version arrives queued and switches the state.
void UpdateWidget::startCheck()
{
    if (std::exchange(checkStarted, true))
        return;
    QMetaObject::invokeMethod(updater.get(), &Updater::check_for_updates, Qt::QueuedConnection);
}

UpdateWidget::~UpdateWidget()
{
    stopWorker();
}

void UpdateWidget::setUpWindow()
{
    setWindowTitle(QStringLiteral("Quendix Updater"));
    setGeometry(windowX, windowY, windowWidth, windowHeight);
    setFixedSize(windowWidth, windowHeight);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("background-color:%1").arg(GLOBAL_BACKGROUND));
}

void UpdateWidget::startWorker(QString releaseBaseUrl, HttpsSettings https, ReleaseTrust trust)
{
    thread.setObjectName(QStringLiteral("QuendixUpdaterWorker"));
    updater =
        std::make_unique<Updater>(std::move(releaseBaseUrl), std::move(https), std::move(trust));
    connect(updater.get(), &Updater::get_version, this, &UpdateWidget::emit_return_version);
    connect(updater.get(), &Updater::update_progress, this,
            &UpdateWidget::emit_return_update_process);
    connect(updater.get(), &Updater::update_result, this, &UpdateWidget::emit_return_update_result);
    connect(updater.get(), &Updater::update_finished, this,
            &UpdateWidget::emit_return_update_finished);
    connect(this, &UpdateWidget::signal_update, updater.get(), &Updater::update);
    // Emitted on the worker thread as it ends: the databases it opened are released there.
    connect(&thread, &QThread::finished, updater.get(), &Updater::release_databases,
            Qt::DirectConnection);
    updater->moveToThread(&thread);
    thread.start();
}

void UpdateWidget::createChildren()
{
    blank_label = new DefaultLabel1(this, std::nullopt, std::nullopt, QString());
    blank_label->setObjectName(QStringLiteral("blank_label"));
    // A run's last status may ask the user to do something, in more words than fit one line.
    blank_label->setWordWrap(true);
    button_close = new StandardButton(this, std::nullopt, GLOBALHEIGHT, QStringLiteral(" Beenden "),
                                      [this](const QVariant&) { close(); });
    button_close->setObjectName(QStringLiteral("button_close"));

    label1_update = headLabel(this, QStringLiteral("label1_update"),
                              QStringLiteral("Eine neue Version ist verfügbar!"));
    label2_update =
        headLabel(this, QStringLiteral("label2_update"), QStringLiteral("Installierte Version:"));
    label3_update =
        headLabel(this, QStringLiteral("label3_update"), QStringLiteral("Neue Version:"));
    button1_update =
        new OpenButton(this, std::nullopt, GLOBALHEIGHT, QStringLiteral(" Download und Update "),
                       [this](const QVariant&) { update_clicked(); });
    button1_update->setObjectName(QStringLiteral("button1_update"));
    progressbar_update = new DefaultProgresBar(this);
    progressbar_update->setObjectName(QStringLiteral("progressbar_update"));
    widgets_update = {label1_update, label2_update, label3_update, button1_update,
                      progressbar_update};

    label1_noupdate = headLabel(this, QStringLiteral("label1_noupdate"),
                                QStringLiteral("Installierte Version ist aktuell!"));
    label2_noupdate =
        headLabel(this, QStringLiteral("label2_noupdate"), QStringLiteral("Installierte Version:"));
    widgets_noupdate = {label1_noupdate, label2_noupdate};

    label1_start =
        headLabel(this, QStringLiteral("label1_start"), QStringLiteral("Suche nach Updates ..."));
    widgets_start = {label1_start};
}

void UpdateWidget::layOutChildren()
{
    const QList<QWidget*> topToBottom{
        label1_start,  label1_update, label1_noupdate,    label2_update,  label2_noupdate,
        label3_update, blank_label,   progressbar_update, button1_update, button_close};
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(layoutMarginX, layoutMarginY, layoutMarginX, layoutMarginY);
    layout->setSpacing(layoutSpacing);
    for (QWidget* widget : topToBottom)
        layout->addWidget(widget);
    setLayout(layout);
}

void UpdateWidget::emit_return_version(double current_version, double new_version,
                                       bool update_available)
{
    const QString installed =
        QStringLiteral("Installierte Version: ") + versionText(current_version);
    blank_label->clear();
    if (update_available) {
        update_layout(UpdateAvailable);
        label2_update->setText(installed);
        label3_update->setText(QStringLiteral("Neue Version: ") + versionText(new_version));
    } else {
        // 0.0 stands for a released version that could not be read: that is no "up to date".
        const bool unreachable = new_version == 0.0;
        label1_noupdate->setText(unreachable ? QStringLiteral("Updateserver nicht erreichbar")
                                             : QStringLiteral("Installierte Version ist aktuell!"));
        label2_noupdate->setText(installed);
        if (unreachable)
            blank_label->setText(serverUnreachableStatus());
        update_layout(UpToDate);
    }
}

void UpdateWidget::emit_return_update_process(int num, int num_total, const QString& label)
{
    progressbar_update->setRange(0, num_total);
    progressbar_update->setValue(num);
    blank_label->setText(label);
}

void UpdateWidget::emit_return_update_result(const RunResult& result)
{
    finishedRun = result;
}

void UpdateWidget::emit_return_update_finished(int errors)
{
    const RunResult run = std::exchange(finishedRun, {});
    progressbar_update->setRange(0, finishedProgress);
    if (errors == 0) {
        progressbar_update->setValue(finishedProgress);
        blank_label->setText(QStringLiteral("Update erfolgreich abgeschlossen"));
        label1_noupdate->setText(QStringLiteral("Installierte Version ist aktuell!"));
        label2_noupdate->setText(QStringLiteral("Installierte Version: ") +
                                 versionText(run.installedAfter));
        update_layout(UpToDate);
    } else {
        progressbar_update->reset();
        label3_update->setText(failedRunResult(errors));
        // The reason, not the step the run had reached.
        blank_label->setText(failureStatus(run.failure));
        // An update that waits to be completed is never run over: a new start completes it.
        button1_update->setEnabled(run.failure != RunFailure::CommitUnfinished &&
                                   run.failure != RunFailure::LastUpdateUnfinished);
    }
    button_close->setEnabled(true);
}

void UpdateWidget::update_clicked()
{
    button1_update->setEnabled(false);
    button_close->setEnabled(false);
    emit signal_update();
}

void UpdateWidget::update_layout(int state)
{
    setGroupVisible(widgets_start, false);
    if (state == UpdateAvailable) {
        setGroupVisible(widgets_noupdate, false);
        setGroupVisible(widgets_update, true);
    } else if (state == UpToDate) {
        setGroupVisible(widgets_noupdate, true);
        setGroupVisible(widgets_update, false);
    }
}

void UpdateWidget::show_not_an_installation()
{
    showNoUpdatePossible(
        QStringLiteral("Kein Update möglich"),
        QStringLiteral("Der Updater wurde nicht in einer Quendix-Installation gestartet."),
        notAnInstallationStatus());
}

void UpdateWidget::show_update_unfinished()
{
    showNoUpdatePossible(QStringLiteral("Update nicht abgeschlossen"),
                         QStringLiteral("Quendix kann erst nach dem Abschluss wieder arbeiten."),
                         updateUnfinishedStatus());
}

void UpdateWidget::showNoUpdatePossible(const QString& head, const QString& detail,
                                        const QString& status)
{
    checkStarted = true;
    label1_noupdate->setText(head);
    // Longer than the window is wide: it wraps rather than being cut off.
    label2_noupdate->setWordWrap(true);
    label2_noupdate->setText(detail);
    blank_label->setText(status);
    update_layout(UpToDate);
}

void UpdateWidget::stopWorker()
{
    // A run under way holds the thread's event loop until it returns, so it is asked to end
    // first; quit() then ends the loop, and a queued second run never starts.
    updater->request_stop();
    thread.quit();
    thread.wait();
    // The thread has ended and has released its databases; the worker goes here.
    updater.reset();
}

}  // namespace quendix
