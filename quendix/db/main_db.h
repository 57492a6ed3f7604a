#pragma once
// The registry of school years: the table `object` in "dbs/main_db.sql".

#include <quendix/db/db_component.h>

#include <quendix/db/database.h>
#include <quendix/help_objects/records.h>

#include <QString>

#include <chrono>
#include <cstdint>
#include <vector>

namespace quendix {

// The registry's file; each school year's database lies beside it, "dbs/<id>.sql".
inline constexpr const char* registryDatabaseFile = "dbs/main_db.sql";

class mainDB : public Database {
public:
    // Opens (creating if missing) the file and its table and reads the school years.
    // Never fails outward; failures are logged and leave the list empty. A statement waits
    // up to `busyTimeout` for a file that another program has locked.
    explicit mainDB(QString db_path = QString::fromLatin1(registryDatabaseFile),
                    LogSink* log_object = nullptr,
                    std::chrono::milliseconds busyTimeout = defaultBusyTimeout);

    // The school years of the last reading, newest year first. Touches no file, so
    // changes made by execute_sql or another program show only after the next change
    // made through this object.
    std::vector<object_school_year> get_all_objects() const;

    // Each reads the list again on success.
    bool insert_new_object(const object_school_year& schoolyearobject);
    bool update_object(const object_school_year& schoolyearobject);
    bool delete_object(const QString& delete_id);

private:
    bool create_tables();
    bool get_all_objects_from_db();
    bool insert_new_object(const QString& id, const QString& name, const SchoolYearValue& year,
                           const std::vector<int>& school_weeks, std::int64_t halfyear,
                           std::int64_t g8);
    bool update_object(const QString& id, const QString& name, const SchoolYearValue& year,
                       const std::vector<int>& school_weeks, std::int64_t halfyear,
                       std::int64_t g8);

    std::vector<object_school_year> all_objects;
};

}  // namespace quendix
