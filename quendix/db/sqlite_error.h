#pragma once
// Failure inside the SQLite layer; caught by every data-store operation, never leaves one.

#include <stdexcept>
#include <string>

struct sqlite3;

namespace quendix {

class SqliteError : public std::runtime_error {
public:
    explicit SqliteError(const std::string& what, int code = 0)
        : std::runtime_error(what), resultCode(code)
    {
    }

    int code() const noexcept { return resultCode; }

    // The text a log shows: SQLite's message with its result code, as in "attempt to write a
    // readonly database (8)"; a failure of our own (code 0) without one.
    std::string cause() const
    {
        return resultCode == 0 ? std::string(what())
                               : std::string(what()) + " (" + std::to_string(resultCode) + ")";
    }

private:
    int resultCode;
};

// An operation without a connection; the connection check has already logged why.
class NoConnectionError : public SqliteError {
public:
    NoConnectionError() : SqliteError("no connection") {}
};

// The one return-code check: throws SqliteError with the connection's message unless rc
// is SQLITE_OK, SQLITE_ROW or SQLITE_DONE.
void checkSqliteResult(sqlite3* db, int rc);

}  // namespace quendix
