#pragma once
// One open SQLite connection in autocommit mode: every statement is its own transaction.

#include <quendix/db/busy_timeout.h>

#include <QString>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace quendix {

class SqliteConnection {
public:
    enum class Missing { Create, Fail };

    // Opens (and creates if missing, unless told to fail) the file; a locked file is waited
    // for up to `busyTimeout` per statement. Throws SqliteError when the file cannot be opened.
    explicit SqliteConnection(const QString& path,
                              std::chrono::milliseconds busyTimeout = defaultBusyTimeout,
                              Missing missing = Missing::Create);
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

    // A prepared statement of a fixed operation text, kept for reuse. Its slot lives as
    // long as the connection, so a statement in use refers to it rather than to the text,
    // which the caller may have built on the fly.
    struct KeptStatement {
        sqlite3_stmt* statement = nullptr;  // none until the first use has prepared it
        bool inUse = false;
    };

    // The slot kept for `sql`, taken for use; null while another use holds it (a nested
    // use then prepares a statement of its own) or when no memory is left to keep one.
    KeptStatement* takeStatementSlot(std::string_view sql) noexcept;
    // Gives the statement back reset, with its bindings cleared; null after a failed prepare.
    static void giveBackStatement(KeptStatement& slot, sqlite3_stmt* statement) noexcept;

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept
        {
            return std::hash<std::string_view>{}(text);
        }
    };

    void close() noexcept;

    sqlite3* db = nullptr;
    std::unordered_map<std::string, KeptStatement, TextHash, std::equal_to<>> cachedStatements;
};

}  // namespace quendix
