#pragma once
// Class years (grades) of a school form: G8 has 5..10, J1, J2; G9 adds 11.

#include <quendix/help_objects/help_objects_component.h>

#include <QString>
#include <QStringList>

#include <vector>

namespace quendix {

class object_class_years {
public:
    explicit object_class_years(bool g8 = true);

    int years;                   // numbered class years: 6 (G8) or 7 (G9)
    QStringList year_name_list;  // runs parallel to year_id_list
    std::vector<int> year_id_list;

    int get_id_by_name(const QString& name) const;  // -1 when not found
    QString get_name_by_id(int id) const;           // "" when not found
    int get_index_by_id(int id) const;              // -1 when not found
    int get_id_by_index(int index) const;           // negative counts from the end; -1 outside
    const QStringList& get_list() const;            // year_name_list itself
};

}  // namespace quendix
