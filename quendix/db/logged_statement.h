/*
 * Both templates send one statement down the same path: look it up by its text, bind the values,
 * run it, log the outcome. Exceptions end here, so callers see a plain false or an empty optional.
 */
#pragma once
// The definitions of Database::runLogged and insertLogged, for the data store's own sources.

#include <quendix/db/database.h>
#include <quendix/db/sqlite_statement.h>

namespace quendix {

template <class... Values>
bool Database::runLogged(SqliteConnection* cursor, std::string_view sql, const QString& sender,
                         const QString& success, const QString& failure, const Values&... values)
{
    try {
        // A null cursor throws here, inside the try, so callers can pass the result of
        // check_connection() on without testing it.
        auto change = statement(cursor, sql);
        change.bindAll(values...);
        change.run();
        log(sender, success, LOGGING_TYPES::INFO);
        return true;
    } catch (const std::exception& cause) {
        logFailure(sender, failure, cause);
        return false;
    }
}

template <class... Values>
std::optional<std::int64_t> Database::insertLogged(SqliteConnection* cursor, std::string_view sql,
                                                   const QString& sender, const QString& success,
                                                   const QString& failure, const Values&... values)
{
    try {
        auto insert = statement(cursor, sql);
        insert.bindAll(values...);
        auto id = runReturningId(insert);
        // Logged after the statement has run to its end, so the success message follows the
        // commit.
        log(sender, success, LOGGING_TYPES::INFO);
        return id;
    } catch (const std::exception& cause) {
        logFailure(sender, failure, cause);
        return std::nullopt;
    }
}

}  // namespace quendix
