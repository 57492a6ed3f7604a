#pragma once
// One open SQLite connection in autocommit mode: every statement is its own transaction.

#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace quendix {

class SqliteConnection {
public:
    // Opens (and creates if missing) the file; a locked file is waited for up to 5 s
    // per statement. Throws SqliteError when the file cannot be opened.
    explicit SqliteConnection(const QString& path);
    ~SqliteConnection();

    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* handle() const noexcept { return db; }

    // Commits a transaction that a free statement (BEGIN) left open, so that the next
    // operation is again a transaction of its own.
    void commitOpenTransaction();
    // Undoes such a transaction after a failure; never throws.
    void rollbackOpenTransaction() noexcept;

    // Reuse of the prepared statements of the fixed operation texts: a statement is taken
    // out while in use (so a nested use of the same text prepares its own) and given back
    // reset, with its bindings cleared. Null when none is kept for the text.
    sqlite3_stmt* takeCachedStatement(std::string_view sql) noexcept;
    void giveBackStatement(std::string_view sql, sqlite3_stmt* statement) noexcept;

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept
        {
            return std::hash<std::string_view>{}(text);
        }
    };

    struct KeptStatement {
        sqlite3_stmt* statement = nullptr;
        bool inUse = false;
    };

    void close() noexcept;

    sqlite3* db = nullptr;
    std::unordered_map<std::string, KeptStatement, TextHash, std::equal_to<>> cachedStatements;
};

}  // namespace quendix
