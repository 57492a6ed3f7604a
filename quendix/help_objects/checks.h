#pragma once
// Checks of teacher input and small list helpers.

#include <quendix/help_objects/help_objects_component.h>

#include <quendix/help_objects/records.h>

#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quendix {

// A year sorts as a number, a text by Unicode code points (no locale rule). Every number
// sorts before every text, so a descending sort puts a text year first, as the registry's
// own order does.
using SortKey = std::variant<std::int64_t, std::u32string>;

inline SortKey textSortKey(const QString& text)
{
    return SortKey{text.toStdU32String()};
}

inline SortKey yearSortKey(std::int64_t year)
{
    return SortKey{year};
}

inline SortKey yearSortKey(const SchoolYearValue& year)
{
    if (const auto* text = std::get_if<QString>(&year))
        return textSortKey(*text);
    return SortKey{std::get<std::int64_t>(year)};
}

// Records with a `year` (school years, classes) are keyed by it, otherwise records with a
// `surname` (teachers) by it; other records, and a teacher without a surname, have no key.
template <class Record>
std::optional<SortKey> sort_object_list_key(const Record& record)
{
    if constexpr (requires { record.year; })
        return yearSortKey(record.year);
    else if constexpr (requires { record.surname; }) {
        if (!record.surname)
            return std::nullopt;
        return textSortKey(*record.surname);
    } else
        return std::nullopt;
}

// Builds a teacher with one week entry from form texts; no value for a short that is not
// 1 to 3 characters once double quotes are removed.
// `time` is hours "." thousandths of an hour: "25.500" is 25.5 h, "25.5" is 25.005 h (rounded
// to 25.0), "46.570" is a full workload (percent 1.0). Hours are rounded to 2 decimals,
// percent (hours / GLOBAL_HUNDRED_PERCENT) to 3. A time without ".", or with a piece that is
// no number ("25", "25,5", ".5", "25."), gives 0 hours; a third piece is ignored.
std::optional<object_teacher> check_user_input_by_args(QString short_, QString name,
                                                       QString surname, const QString& time,
                                                       const std::vector<int>& school_weeks,
                                                       QString email);

// The teacher itself when it may be stored: an id of 0 or more, name, short, surname and
// comments present, and every week entry a mapping.
std::optional<object_teacher> check_user_input_by_object(const object_teacher& teacher);

// True for the empty text and every text that reads as a number.
bool check_num(QStringView text);

// First entry whose "week" equals `week`; no value when none does.
std::optional<WeekEntry> search_week(int week, const std::vector<WeekEntry>& entries);

}  // namespace quendix
