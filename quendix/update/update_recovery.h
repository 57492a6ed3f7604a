#pragma once
// Bringing an installation whose update was interrupted (killed, power lost) wholly to the
// old or wholly to the new release. The planning program and the update application call
// recoverInterruptedUpdate() at their start, before they open any database.

#include <quendix/update/update_journal.h>

#include <QString>

#include <filesystem>
#include <functional>

namespace quendix {

// Told each step of a commit once it is done ("journal written", "database committed: dbs/x.sql",
// "file replaced: Quendix.exe", "journal removed", ...). Tests end the process there.
using UpdateStepObserver = std::function<void(const QString& step)>;

// Finishes the commit that `journal` records: every listed database whose marker differs
// gets its statements again in one transaction that sets the marker, every staged file that
// is still there replaces its target, and the journal is removed. Safe to repeat after a
// crash at any point. False when a step failed; the journal then stays for the next attempt.
bool completeUpdate(const std::filesystem::path& root, const UpdateJournal& journal,
                    const UpdateStepObserver& observer = {});

// Deletes every file below `root` whose name ends in the staged suffix.
void removeStagedFiles(const std::filesystem::path& root);

// Without a journal, deletes what an interrupted staging left; with a complete journal,
// completes the update; with an unreadable one (the process died while writing it, before
// any database committed), deletes it and the staged files. SQLite's own journal undoes
// every transaction that never committed when its database is next opened. True when the
// installation is consistent and no journal is left.
bool recoverInterruptedUpdate(const std::filesystem::path& root = std::filesystem::path("."),
                              const UpdateStepObserver& observer = {});

}  // namespace quendix
