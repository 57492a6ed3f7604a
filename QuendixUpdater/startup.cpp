#include "startup.h"

#include "error_log.h"
#include "update_widget.h"

#include <quendix/globals/error_log_redirect.h>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QtGlobal>

#include <filesystem>
#include <system_error>
#include <utility>

namespace quendix {

namespace {

const QString iconPath = QStringLiteral("res/AppLogo.png");

bool createDirectory(const char* name) {
    std::error_code error;
    std::filesystem::create_directories(name, error);
    return !error && std::filesystem::is_directory(name, error);
}

// Creates the log when missing; existing content is never touched.
bool ensureErrorLogExists() {
    QFile log(QString::fromUtf8(ERROR_LOG_PATH));
    return log.open(QIODevice::Append);
}

// Every module of the process writes through these streams, so "logs/" must exist first.
bool prepareLogEnvironment() {
    return createDirectory("logs") && createDirectory("dbs") && ensureErrorLogExists() &&
           redirectStandardStreamsToErrorLog();
}

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// A missing or unreadable icon is no error: the window simply has none. Decoding a damaged
// PNG makes Qt's reader warn ("libpng error: ..."); that warning must not reach the error
// log, so the reading runs with Qt's messages dropped (start-up is single-threaded here).
void setApplicationIcon() {
    const QtMessageHandler previousHandler = qInstallMessageHandler(dropMessage);
    QImageReader reader(iconPath);
    const QImage image = reader.canRead() ? reader.read() : QImage();
    qInstallMessageHandler(previousHandler);
    if (!image.isNull())
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

}  // namespace

int runUpdater(QString releaseBaseUrl, HttpsSettings https, const std::function<void(UpdateWidget&)>& onWindowShown) {
    if (!prepareLogEnvironment())
        return startupFailureExitCode;
    writeErrorLogLine(u"Hallo");

    // Command-line arguments are not read: Qt sees only a fixed program name.
    int argumentCount = 1;
    char programName[] = "QuendixUpdater";
    char* arguments[] = {programName, nullptr};
    QApplication application(argumentCount, arguments);
    setApplicationIcon();
    {
        UpdateWidget window(std::move(releaseBaseUrl), std::move(https));
        window.show();
        if (onWindowShown)
            onWindowShown(window);
        QApplication::exec();
    }  // the window stops and waits for the worker thread before anything is destroyed
    return 0;
}

}  // namespace quendix
