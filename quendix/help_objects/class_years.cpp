/*
 * Translates between the names, ids and list positions of class years. The constructor fills two
 * parallel lists for the chosen school form, and the lookups find a position in one list and read
 * the other at that position. Both lists are public, so whoever changes one must change the other
 * in step.
 */
#include <quendix/help_objects/class_years.h>

#include <algorithm>
#include <iterator>

namespace quendix {

namespace {

// Position of the first equal element, -1 when there is none.
template <class List, class Value>
int firstIndexOf(const List& list, const Value& value)
{
    const auto found = std::find(list.begin(), list.end(), value);
    return found == list.end() ? -1 : static_cast<int>(std::distance(list.begin(), found));
}

}  // namespace

object_class_years::object_class_years(bool g8)
{
    if (g8) {
        years = 6;
        year_name_list = {"5", "6", "7", "8", "9", "10", "J1", "J2"};
        // The ids of J1 and J2 do not follow on from the numbers, so id and position differ: id 20
        // is at index 6 here and at index 7 in the longer list.
        year_id_list = {5, 6, 7, 8, 9, 10, 20, 21};
    } else {
        years = 7;
        year_name_list = {"5", "6", "7", "8", "9", "10", "11", "J1", "J2"};
        year_id_list = {5, 6, 7, 8, 9, 10, 11, 20, 21};
    }
}

int object_class_years::get_id_by_name(const QString& name) const
{
    const int index = firstIndexOf(year_name_list, name);
    return index < 0 ? -1 : year_id_list[static_cast<std::size_t>(index)];
}

QString object_class_years::get_name_by_id(int id) const
{
    const int index = get_index_by_id(id);
    return index < 0 ? QString() : year_name_list[index];
}

int object_class_years::get_index_by_id(int id) const
{
    return firstIndexOf(year_id_list, id);
}

int object_class_years::get_id_by_index(int index) const
{
    const auto size = static_cast<long long>(year_id_list.size());
    // With eight entries, -1 becomes 7 and gives id 21, while -9 becomes -1 and is outside. A "not
    // found" -1 from get_index_by_id would therefore select the last entry here; test for it
    // first.
    const long long position = index < 0 ? size + index : index;
    if (position < 0 || position >= size)
        return -1;
    return year_id_list[static_cast<std::size_t>(position)];
}

const QStringList& object_class_years::get_list() const
{
    return year_name_list;
}

}  // namespace quendix
