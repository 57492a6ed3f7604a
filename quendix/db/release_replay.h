#pragma once
// What an update's recovery needs of the data store: bringing one database to the state that
// the run's commit gave it, from the statements the journal recorded. The SQLite layer stays
// behind it.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace quendix {

// Opens the database file `path` if it exists (never creating one) and, unless it already
// carries `marker` as its update marker, runs `statements` under the run's statement checks
// in one update transaction that sets the marker and commits. No value when the database
// carries the marker afterwards; otherwise why not: SQLite's text with its result code, or
// why a statement was refused. Nothing of a failed replay stays.
std::optional<QString> replayReleaseStatements(const QString& path,
                                               const std::vector<QString>& statements,
                                               std::int32_t marker);

// Whether the database file `path` carries `marker` as its update marker, read without
// writing. No value when it cannot be opened (a missing file too) or read.
std::optional<bool> carriesUpdateMarker(const QString& path, std::int32_t marker);

}  // namespace quendix
