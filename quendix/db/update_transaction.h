#pragma once
// The write transaction that an update run holds on one database from its first statement
// to its commit point. Each release statement runs inside a savepoint of its own, so a
// rejected statement undoes only itself. A statement that would end, split or escape the
// transaction (BEGIN, COMMIT, ROLLBACK, SAVEPOINT, RELEASE, ATTACH, DETACH, and the PRAGMAs
// that change journaling, syncing, locking, the raw schema or the update marker) is refused
// before it runs; VACUUM refuses itself inside a transaction.
//
// The marker is the database's user_version: the commit sets it to the run's marker inside
// the same transaction, so after a crash the marker tells whether the commit happened.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendix {

class SqliteConnection;

// Opens the write transaction unless one is open, waiting for the lock like every statement.
// It is taken exclusively (BEGIN EXCLUSIVE): the commit then needs no further lock, so a
// reader that comes later (a backup tool, a database browser) can never hold it up. Throws
// SqliteError.
void beginUpdateTransaction(SqliteConnection& connection);

bool hasOpenTransaction(const SqliteConnection& connection) noexcept;

// Why a release statement did not run: the text a log shows, and SQLite's extended result
// code (0 for a statement refused before it ran).
struct StatementFailure {
    std::string text;
    int resultCode = 0;
};

// Runs one release statement in the open transaction. No value when it ran; otherwise why:
// "statement not allowed in a release: " and what it would do ("PRAGMA journal_mode",
// "COMMIT", "VACUUM", ...) when it was refused, SQLite's text with its result code when it
// failed; its own changes are then undone and the earlier statements kept.
std::optional<StatementFailure> runReleaseStatement(SqliteConnection& connection,
                                                    std::string_view sql);

void rollbackUpdateTransaction(SqliteConnection& connection) noexcept;

// The update transaction as a scope: opened (or joined, when one is open) by the constructor,
// which throws SqliteError when it cannot; rolled back by the destructor unless committed.
class UpdateTransaction {
public:
    explicit UpdateTransaction(SqliteConnection& connection);
    ~UpdateTransaction();
    UpdateTransaction(const UpdateTransaction&) = delete;
    UpdateTransaction& operator=(const UpdateTransaction&) = delete;

    // Sets the marker and commits. No value when committed; otherwise SQLite's text with its
    // result code (or "no update transaction" when SQLite ended it already), and the
    // transaction is rolled back.
    std::optional<std::string> commit(std::int32_t marker) noexcept;

private:
    SqliteConnection& connection;
    bool committed = false;
};

// The marker the last committed update left. Throws SqliteError.
std::int32_t readUpdateMarker(SqliteConnection& connection);

}  // namespace quendix
