// Test-only program: runs the update application's start-up against a test release server
// and plays the user, so that tests see the process as a whole, exit code included.
// Arguments: scenario, release base URL, CA file. It writes what it observed to
// "driver-report.txt" in the working directory.

#include <QuendixUpdater/app/startup.h>
#include <QuendixUpdater/app/update_widget.h>
#include <QuendixUpdater/run/updater.h>
#include <quendix/update/update_log.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {

using quendix::UpdateWidget;

constexpr int linesPerThread = 300;

void report(const QByteArray& line)
{
    QFile file(QStringLiteral("driver-report.txt"));
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

// Long lines, so that a line written in more than one piece would show.
QByteArray numberedLine(const char* thread, int number)
{
    return QByteArray(thread) + " line " + QByteArray::number(number) + ' ' +
           QByteArray(200, thread[0]);
}

void closeAtOnce(UpdateWidget& window)
{
    report(QApplication::windowIcon().isNull() ? "icon=none" : "icon=set");
    QTimer::singleShot(0, &window, &QWidget::close);
}

// The worker thread writes to standard error while the main thread writes to standard
// output, each through the calls that programs use for whole lines.
void logFromBothThreads(UpdateWidget& window)
{
    QMetaObject::invokeMethod(window.updater.get(), [] {
        for (int i = 0; i < linesPerThread; ++i)
            std::fprintf(stderr, "%s\n", numberedLine("worker", i).constData());
    });
    for (int i = 0; i < linesPerThread; ++i) {
        if (i % 2 == 0)
            std::printf("%s\n", numberedLine("main", i).constData());
        else
            quendix::writeUpdateLogLine(QString::fromLatin1(numberedLine("main", i)));
    }
    // Queued behind the writing, so it returns once the worker has written everything.
    QMetaObject::invokeMethod(
        window.updater.get(), [] {}, Qt::BlockingQueuedConnection);
    QTimer::singleShot(0, &window, &QWidget::close);
}

// Closes the window, as a user would by its frame, while the new executable downloads.
void closeDuringDownload(UpdateWidget& window)
{
    QObject::connect(window.updater.get(), &quendix::Updater::update_progress, &window,
                     [&window](int, int, const QString& status) {
                         if (status == QStringLiteral("Installieren der neuen Version...")) {
                             report("closing during the download");
                             window.close();
                         }
                     });
    window.findChild<QAbstractButton*>(QStringLiteral("button1_update"))->click();
}

// The texts of the visible labels, top to bottom, and whether an update is offered.
void reportState(UpdateWidget& window)
{
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisibleTo(&window) && !label->text().isEmpty())
            report("label: " + label->text().toUtf8());
    const auto* update = window.findChild<QAbstractButton*>(QStringLiteral("button1_update"));
    report(update->isVisibleTo(&window) ? "update offered" : "no update offered");
}

// Once the version check has answered, however long the answer takes (a TLS handshake under
// a sanitizer takes seconds). A window that shows why no update is possible starts no check:
// it is reported a second after it was shown, so that a check that starts all the same can
// still change it and shows in the report; that second is never waited for an answer.
void reportStateAndClose(UpdateWidget& window)
{
    auto reportOnce = [&window, done = std::make_shared<bool>(false)] {
        if (std::exchange(*done, true))
            return;
        reportState(window);
        window.close();
    };
    QObject::connect(window.updater.get(), &quendix::Updater::get_version, &window,
                     [reportOnce] { QTimer::singleShot(0, reportOnce); });
    const auto* searching = window.findChild<QLabel*>(QStringLiteral("label1_start"));
    if (!searching->isVisibleTo(&window))
        QTimer::singleShot(1000, &window, reportOnce);
}

std::function<void(UpdateWidget&)> scenario(const std::string& name)
{
    if (name == "report-state")
        return reportStateAndClose;
    if (name == "close")
        return closeAtOnce;
    if (name == "log-from-both-threads")
        return logFromBothThreads;
    if (name == "close-during-download")
        return closeDuringDownload;
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 64;
    const auto play = scenario(argv[1]);
    if (!play)
        return 64;
    quendix::HttpsSettings https;
    QFile authority(QString::fromLocal8Bit(argv[3]));
    if (authority.open(QIODevice::ReadOnly))
        https.caCertificates = authority.readAll();
    // Only a stop request may end a stalled download early.
    https.stallTimeout = std::chrono::minutes(10);
    return quendix::runUpdater(QString::fromUtf8(argv[2]), https, quendix::ReleaseTrust{}, play);
}
