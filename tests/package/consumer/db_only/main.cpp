// Opens a registry in a temporary folder, registers one school year and reads it back.

#include <quendix/db/main_db.h>

#include <QTemporaryDir>

#include <cstdio>

int main()
{
    const QTemporaryDir folder;
    if (!folder.isValid())
        return 2;
    quendix::mainDB registry(folder.filePath(QStringLiteral("main_db.sql")));
    const quendix::object_school_year year(QStringLiteral("sy2025"), QStringLiteral("2025/26"),
                                           2025, {33, 34}, 1, 0);
    if (!registry.insert_new_object(year))
        return 1;
    const auto years = registry.get_all_objects();
    if (years.size() != 1 || !(years.front() == year))
        return 1;
    std::puts("registry: one school year written and read back");
    return 0;
}
