/*
 * Checks how object_class_years fills its parallel lists of year names and year ids, and how its
 * lookups translate between name, id and list position. Without an argument or with true the lists
 * run from 5 to 10 and end with J1 and J2; with false, 11 comes in before J1. A lookup that finds
 * nothing gives -1 for an id or an index and an empty text for a name.
 */
#include <quendix/help_objects/class_years.h>

#include <gtest/gtest.h>

#include <limits>

namespace quendix {
namespace {

TEST(ClassYears, DefaultIsG8)
{
    const object_class_years years;
    // J1 and J2 are not counted: 5 to 10 make 6, although both lists hold 8 entries.
    EXPECT_EQ(years.years, 6);
    EXPECT_EQ(years.year_name_list, QStringList({"5", "6", "7", "8", "9", "10", "J1", "J2"}));
    EXPECT_EQ(years.year_id_list, (std::vector<int>{5, 6, 7, 8, 9, 10, 20, 21}));
}

TEST(ClassYears, G9AddsYear11)
{
    const object_class_years years(false);
    EXPECT_EQ(years.years, 7);
    EXPECT_EQ(years.year_name_list, QStringList({"5", "6", "7", "8", "9", "10", "11", "J1", "J2"}));
    EXPECT_EQ(years.year_id_list, (std::vector<int>{5, 6, 7, 8, 9, 10, 11, 20, 21}));
}

TEST(ClassYears, GetListIsTheNameListItself)
{
    const object_class_years years;
    // Compares addresses, not contents, so get_list() has to hand out a reference to the member.
    EXPECT_EQ(&years.get_list(), &years.year_name_list);
}

// Each row: the argument and the results for G8 and for G9.
TEST(ClassYears, IdByName)
{
    // Names match exactly: the lower-case "j1" and the " 5" with a leading blank find nothing.
    const struct {
        const char* name;
        int g8;
        int g9;
    } cases[] = {
        {"5", 5, 5},    {"10", 10, 10}, {"11", -1, 11}, {"J1", 20, 20},
        {"J2", 21, 21}, {"j1", -1, -1}, {"", -1, -1},   {" 5", -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(object_class_years(true).get_id_by_name(c.name), c.g8) << c.name;
        EXPECT_EQ(object_class_years(false).get_id_by_name(c.name), c.g9) << c.name;
    }
}

TEST(ClassYears, NameById)
{
    const struct {
        int id;
        const char* g8;
        const char* g9;
    } cases[] = {
        {5, "5", "5"},    {11, "", "11"}, {20, "J1", "J1"},
        {21, "J2", "J2"}, {12, "", ""},   {-1, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(object_class_years(true).get_name_by_id(c.id), c.g8) << c.id;
        EXPECT_EQ(object_class_years(false).get_name_by_id(c.id), c.g9) << c.id;
    }
}

TEST(ClassYears, IndexById)
{
    // The extra 11 moves the J years back by one place: id 20 stands at index 6 for G8 and at 7
    // for G9.
    const struct {
        int id;
        int g8;
        int g9;
    } cases[] = {
        {5, 0, 0}, {10, 5, 5}, {11, -1, 6}, {20, 6, 7}, {21, 7, 8}, {4, -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(object_class_years(true).get_index_by_id(c.id), c.g8) << c.id;
        EXPECT_EQ(object_class_years(false).get_index_by_id(c.id), c.g9) << c.id;
    }
}

TEST(ClassYears, IdByIndexCountsNegativeIndexesFromTheEnd)
{
    // The first valid negative index depends on the list length: -8 is the first of 8 entries, but
    // the second of 9, where -9 is the first. The int limits are included because min() cannot be
    // negated within an int.
    const struct {
        int index;
        int g8;
        int g9;
    } cases[] = {
        {0, 5, 5},
        {6, 20, 11},
        {7, 21, 20},
        {8, -1, 21},
        {9, -1, -1},
        {-1, 21, 21},
        {-8, 5, 6},
        {-9, -1, 5},
        {-10, -1, -1},
        {std::numeric_limits<int>::min(), -1, -1},
        {std::numeric_limits<int>::max(), -1, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(object_class_years(true).get_id_by_index(c.index), c.g8) << c.index;
        EXPECT_EQ(object_class_years(false).get_id_by_index(c.index), c.g9) << c.index;
    }
}

}  // namespace
}  // namespace quendix
