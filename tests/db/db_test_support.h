#pragma once
// Shared pieces of the data-store tests: a recording log sink, a scratch working
// directory with "dbs/", and a raw SQLite connection to look at the files.

#include <quendix/db/log_sink.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>
#include <utility>
#include <ostream>
#include <string>
#include <vector>

namespace quendix::dbtest {

struct LoggedMessage {
    QString sender;
    QString message;
    LOGGING_TYPES type;

    friend bool operator==(const LoggedMessage&, const LoggedMessage&) = default;
    friend void PrintTo(const LoggedMessage& m, std::ostream* os)
    {
        *os << "{" << m.sender.toStdString() << ", \"" << m.message.toStdString() << "\", "
            << static_cast<int>(m.type) << "}";
    }
};

inline LoggedMessage info(const QString& sender, const QString& message)
{
    return {sender, message, LOGGING_TYPES::INFO};
}
inline LoggedMessage error(const QString& sender, const QString& message)
{
    return {sender, message, LOGGING_TYPES::ERROR};
}
inline LoggedMessage debug(const QString& sender, const QString& message)
{
    return {sender, message, LOGGING_TYPES::DEBUG};
}
// What follows a failure's ERROR: its cause, an ERROR too.
inline LoggedMessage errorCause(const QString& sender, const QString& cause)
{
    return {sender, QStringLiteral("Ursache: ") + cause, LOGGING_TYPES::ERROR};
}

class RecordingSink : public LogSink {
public:
    void add_message(const QString& sender, const QString& message, LOGGING_TYPES type) override
    {
        std::lock_guard lock(mutex);
        messages.push_back({sender, message, type});
    }

    std::vector<LoggedMessage> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(messages, {});
    }

private:
    std::mutex mutex;
    std::vector<LoggedMessage> messages;
};

// Runs each test in a fresh temporary working directory holding "dbs/".
class ScratchDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(scratch.path()));
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("dbs")));
    }
    void TearDown() override { QDir::setCurrent(previousDir); }

    QTemporaryDir scratch;
    QString previousDir;
    RecordingSink sink;
};

// As ScratchDirTest without "dbs/": no database can be opened, every operation meets a
// missing connection.
class MissingDbsDirTest : public ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        ASSERT_TRUE(QDir(QStringLiteral("dbs")).removeRecursively());
    }
};

// Raw access to a database file, independent of the code under test.
class RawDb {
public:
    explicit RawDb(const std::string& path)
    {
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 10000);
    }
    ~RawDb() { sqlite3_close_v2(db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    int exec(const std::string& sql)
    {
        return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }

    // Every cell as text, NULL as "NULL", cells of a row joined by "|".
    std::vector<std::string> rows(const std::string& sql)
    {
        std::vector<std::string> result;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return {"prepare failed: " + std::string(sqlite3_errmsg(db))};
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto* text = sqlite3_column_text(stmt, i);
                row += (i ? "|" : "") +
                       (text ? std::string(reinterpret_cast<const char*>(text)) : "NULL");
            }
            result.push_back(row);
        }
        sqlite3_finalize(stmt);
        return result;
    }

    std::string value(const std::string& sql)
    {
        const auto all = rows(sql);
        return all.empty() ? "<no row>" : all.front();
    }

    sqlite3* handle() const { return db; }

private:
    sqlite3* db = nullptr;
};

}  // namespace quendix::dbtest
