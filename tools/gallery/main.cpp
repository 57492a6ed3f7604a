// QuendixGallery: shows the widget kit; with `--save FILE` it writes the window as a PNG
// and quits (runs headless with QT_QPA_PLATFORM=offscreen).

#include "gallery_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuendixGallery"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows every widget of the Quendix kit."));
    parser.addHelpOption();
    const QCommandLineOption save(QStringLiteral("save"),
                                  QStringLiteral("Write the window to <file> as PNG and quit."),
                                  QStringLiteral("file"));
    parser.addOption(save);
    parser.process(app);

    quendix::gallery::GalleryWindow window;
    window.show();
    if (!parser.isSet(save))
        return QApplication::exec();

    // Let the layouts settle and the deferred deletions run before the picture is taken.
    QApplication::processEvents();
    const QString file = parser.value(save);
    if (!window.grab().save(file, "PNG")) {
        QTextStream(stderr) << "cannot write " << file << '\n';
        return 1;
    }
    return 0;
}
