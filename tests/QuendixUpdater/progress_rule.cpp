/*
 * Computes the progress reports a test expects from the command file and the later steps.
 */
#include "progress_rule.h"

namespace quendix::testing {

int commandFileLines(const QByteArray& commandFile)
{
    return static_cast<int>(commandFile.count('\n')) + 1;
}

int progressMaximumFor(const QByteArray& commandFile)
{
    return 2 * commandFileLines(commandFile) + 5;
}

Reports expectedProgress(const QByteArray& commandFile, const std::vector<std::string>& laterSteps,
                         int previousMaximum)
{
    // These two reports precede the reading of the command file, so they carry the old maximum.
    Reports reports{{0, previousMaximum, "Checke Version..."},
                    {1, previousMaximum, "Hohle Updateinformationen..."}};
    const int maximum = progressMaximumFor(commandFile);
    int value = 0;
    reports.push_back({value++, maximum, "Starte Datenbankupdate..."});
    for (int line = 0; line < commandFileLines(commandFile); ++line)
        reports.push_back({value++, maximum, "Lese Updatefile..."});
    for (const std::string& step : laterSteps)
        reports.push_back({value++, maximum, step});
    return reports;
}

}  // namespace quendix::testing
