#pragma once
// One check of a release against the installation in the working directory: the refusals
// the updater would make, in the release author's words, and on success what the run did.
//
// The updater core writes its error-log lines to standard output, which the check sends to
// the installation's "logs/error.log" as the update application does; the check reads them
// back between its own lines and writes its report, those lines included, to `report`.

#include <QuendixUpdater/release/update_commands.h>
#include <QuendixUpdater/run/executable_download.h>
#include <QuendixUpdater/transport/https_client.h>
#include <QuendixUpdater/trust/release_trust.h>

#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <vector>

namespace quendix {

class Updater;

class ReleaseCheck {
public:
    // Exit status of the check program: 0 only for a release that installs with the count 0.
    enum Status { Installs = 0, Refused = 1, WrongArguments = 64 };

    explicit ReleaseCheck(std::FILE* report) : report(report) {}

    // Empty text: no signatures checked. Otherwise the key must parse, or the check stops
    // before anything is read, with a message of its own.
    Status run(const QString& baseUrl, const QByteArray& caCertificates, const QString& publicKey);

private:
    // What the run read from the command file, for the summary.
    struct Plan {
        int directories = 0;
        std::vector<QString> localFiles;
        int mainStatements = 0;
        int schoolYearStatements = 0;
        int schoolYearDatabases = 0;
    };

    bool publicKeyUsable(const QString& publicKey);
    bool releaseOffered(Updater& updater, double installed);
    void onCommandFile(const UpdateCommands& commands, int schoolYearDatabases);
    void onRejection(const QString& database, const QString& statement, const QString& reason);
    // `taken`: the form the run fetched the executable in, which its bytes count.
    void printSummary(double installed, double released,
                      const std::optional<ExecutableTransfer>& taken);

    // The error-log lines written since the last call.
    QStringList newLogLines();
    // Each line as the updater wrote it; a refused signature is followed by what to do.
    void printLogLines(const QStringList& lines);
    void printLogLine(const QString& line);
    void print(const QString& line);

    std::FILE* report;
    qint64 logOffset = 0;
    Plan plan;
};

}  // namespace quendix
