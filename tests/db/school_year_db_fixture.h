#pragma once
// A fresh school-year database "dbs/sy.sql" in a scratch directory, its messages taken.

#include "db_test_support.h"

#include <quendix/db/school_year_db.h>

namespace quendix::dbtest {

class SchoolYearDbTest : public ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        db.emplace(QStringLiteral("sy"), &sink);
        sink.take();
    }
    void TearDown() override
    {
        db.reset();
        ScratchDirTest::TearDown();
    }

    // A raw look at the file, opened on demand so it never holds a lock between steps.
    std::vector<std::string> rows(const std::string& sql) { return RawDb("dbs/sy.sql").rows(sql); }
    std::string value(const std::string& sql) { return RawDb("dbs/sy.sql").value(sql); }

    std::optional<schoolYearDB> db;
};

inline WeekEntry weekEntry(double percent, double hour, std::vector<int> weeks)
{
    WeekEntry entry = teacher_week();
    entry["percent"] = percent;
    entry["hour"] = hour;
    entry["weeks"] = weeks;
    return entry;
}

inline object_teacher teacher(const char* surname,
                              WeekEntryList weeks = {weekEntry(1.0, 46.57, {30, 31, 32})})
{
    return object_teacher(QStringLiteral("AB"), QStringLiteral("Anna"), QString::fromUtf8(surname),
                          std::move(weeks), true, std::nullopt, QStringLiteral("Notiz"), 1.5,
                          QStringLiteral("a@schule.de"));
}

}  // namespace quendix::dbtest
