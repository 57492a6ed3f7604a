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

private:
    int resultCode;
};

// The one return-code check: throws SqliteError with the connection's message unless rc
// is SQLITE_OK, SQLITE_ROW or SQLITE_DONE.
void checkSqliteResult(sqlite3* db, int rc);

}  // namespace quendix
