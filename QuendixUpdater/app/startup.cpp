#include <QuendixUpdater/app/startup.h>

#include <QuendixUpdater/app/png_check.h>
#include <QuendixUpdater/app/update_widget.h>
#include <QuendixUpdater/install/installation_check.h>
#include <QuendixUpdater/log/qt_message_log.h>

#include <quendix/update/update_recovery.h>
#include <quendix/globals/error_log_redirect.h>
#include <quendix/update/update_log.h>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <filesystem>
#include <system_error>
#include <utility>

namespace quendix {

namespace {

const QString iconPath = QStringLiteral("res/AppLogo.png");

bool createDirectory(const char* name)
{
    std::error_code error;
    std::filesystem::create_directories(name, error);
    return !error && std::filesystem::is_directory(name, error);
}

// Creates the log when missing; existing content is never touched.
bool ensureErrorLogExists()
{
    QFile log(QString::fromUtf8(ERROR_LOG_PATH));
    return log.open(QIODevice::Append);
}

// Every module of the process writes through these streams, so "logs/" must exist first.
bool prepareLogEnvironment(bool installation)
{
    return createDirectory(logFolderName) &&
           (!installation || createDirectory(databaseFolderName)) && ensureErrorLogExists() &&
           redirectStandardStreamsToErrorLog();
}

// A missing or unreadable icon is no error: the window simply has none, and nothing is
// logged. A damaged PNG never reaches the decoder, whose library would print its complaint
// to standard error, that is into the error log.
void setApplicationIcon()
{
    QFile file(iconPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    if (looksLikePng(bytes) && !isCompletePng(bytes))
        return;
    const QImage image = QImage::fromData(bytes);
    if (!image.isNull())
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
}

}  // namespace

int runUpdater(QString releaseBaseUrl, HttpsSettings https, ReleaseTrust trust,
               const std::function<void(UpdateWidget&)>& onWindowShown)
{
    const bool installation = isInstallation(".");
    if (!prepareLogEnvironment(installation))
        return startupFailureExitCode;
    // From here on, and before the application object exists: a platform plugin that cannot
    // be loaded is a fatal message, which the log keeps before the process ends.
    const QtMessagesToLog qtMessages;
    writeUpdateLogLine(QStringLiteral("Hallo"));
    bool unfinished = false;
    if (!installation) {
        writeUpdateLogLine(notAnInstallationLine());
    } else {
        // An update that a crash interrupted is finished or undone before anything reads the
        // installation; one that cannot be finished now (the reason is logged) is tried again by
        // the next start, and one that another process is running is left to it.
        unfinished = recoverInterruptedUpdate(".") == RecoveryOutcome::Unfinished;
    }

    // Command-line arguments are not read: Qt sees only a fixed program name.
    int argumentCount = 1;
    char programName[] = "QuendixUpdater";
    char* arguments[] = {programName, nullptr};
    QApplication application(argumentCount, arguments);
    setApplicationIcon();
    {
        UpdateWidget window(std::move(releaseBaseUrl), std::move(https), std::move(trust));
        if (!installation)
            window.show_not_an_installation();
        else if (unfinished)
            window.show_update_unfinished();
        window.show();
        if (onWindowShown)
            onWindowShown(window);
        QApplication::exec();
    }  // the window stops and waits for the worker thread before anything is destroyed
    return 0;
}

}  // namespace quendix
