#pragma once
// The rule that an update run's progress reports follow, so that a test states its expected
// reports as that rule rather than as a list of numbers:
//  - "Checke Version..." and "Hohle Updateinformationen..." come first, as values 0 and 1 under
//    the maximum that the previous run left (10 before the first run);
//  - once the command file is read, the values start again at 0 under a maximum of
//    2 × its lines + 5: "Starte Datenbankupdate...", then one "Lese Updatefile..." per line;
//  - every later step takes the next value, without gaps.
// A command file's lines are its pieces between line feeds: a final line feed ends an empty
// last line, which counts too.

#include "update_run_capture.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace quendix::testing {

// The maximum that the reports carry before any run has read a command file.
inline constexpr int firstProgressMaximum = 10;

int commandFileLines(const QByteArray& commandFile);
int progressMaximumFor(const QByteArray& commandFile);

// Every report of a run that read `commandFile` and then went through `laterSteps`, in order.
Reports expectedProgress(const QByteArray& commandFile, const std::vector<std::string>& laterSteps,
                         int previousMaximum = firstProgressMaximum);

}  // namespace quendix::testing
