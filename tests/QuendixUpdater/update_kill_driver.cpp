// Test-only program: runs one whole update in the working directory and ends the process
// hard, with no cleanup, at a chosen point, as a power cut or the task manager would.
// Arguments: release base URL, CA file, kill point ("report:N" at the N-th progress report,
// "commit:N" at the N-th commit step, both counted from 0, or "none"), and optionally what
// another program holds open under Windows' sharing rules ("exe" for a running Quendix.exe,
// "data:<path>" for a document held open, or "none").
// Exit codes: killedExitCode when killed, 0 after a run that ended with count 0, 1 otherwise.

#include "emulated_sharing.h"

#include <QuendixUpdater/run/updater.h>

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <cstdlib>
#include <string>

namespace {

constexpr int killedExitCode = 86;  // shared with the test; no other path returns it

struct KillPoint {
    std::string kind;
    int index = -1;
};

KillPoint parseKillPoint(const std::string& text)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return {text, -1};
    return {text.substr(0, colon), std::stoi(text.substr(colon + 1))};
}

// Called each time a point of `kind` passes; ends the process at the chosen one.
class Killer {
public:
    explicit Killer(KillPoint point) : point(std::move(point)) {}
    void pass(const std::string& kind)
    {
        if (kind == point.kind && seen[kind == "report"]++ == point.index)
            std::_Exit(killedExitCode);
    }

private:
    KillPoint point;
    int seen[2] = {0, 0};
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5)
        return 64;
    QCoreApplication application(argc, argv);  // requests wait in a local event loop
    using quendix::testing::EmulatedSharing;
    EmulatedSharing sharing;
    const std::string held = argc == 5 ? argv[4] : "none";
    if (held == "exe")
        sharing.hold("Quendix.exe", EmulatedSharing::Holder::RunningExecutable);
    else if (held.starts_with("data:"))
        sharing.hold(held.substr(5), EmulatedSharing::Holder::OpenDocument);
    quendix::HttpsSettings https;
    QFile authority(QString::fromLocal8Bit(argv[2]));
    if (authority.open(QIODevice::ReadOnly))
        https.caCertificates = authority.readAll();
    quendix::Updater updater(QString::fromUtf8(argv[1]), https);
    Killer killer(parseKillPoint(argv[3]));
    QObject::connect(&updater, &quendix::Updater::update_progress,
                     [&](int, int, const QString&) { killer.pass("report"); });
    updater.setCommitObserver([&](const QString&) { killer.pass("commit"); });
    int errors = -1;
    QObject::connect(&updater, &quendix::Updater::update_finished,
                     [&](int count) { errors = count; });
    updater.update();
    return errors == 0 ? 0 : 1;
}
