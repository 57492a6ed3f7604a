/*
 * Turns form texts into a teacher record, tests whether a finished record is complete, and offers
 * two small lookups. check_user_input_by_args strips quotes, tests the short, and then sends the
 * time through firstTwoPieces, hoursFromTime and weekEntryFor to get the single week entry.
 * Rejected input comes back as an empty optional, except an unreadable time, which becomes 0
 * hours. Nothing is kept between calls.
 */
#include <quendix/help_objects/checks.h>

#include <quendix/globals/globals_core.h>
#include <quendix/text/number_text.h>

#include <algorithm>
#include <utility>

namespace quendix {

namespace {

constexpr qsizetype shortestShort = 1;
constexpr qsizetype longestShort = 3;

QString withoutDoubleQuotes(QString text)
{
    return text.remove(QLatin1Char('"'));
}

// A short counts characters, not UTF-16 units: an umlaut or a character outside the basic
// plane is one character. A lone surrogate counts as one, too.
qsizetype codePointCount(const QString& text)
{
    return text.toUcs4().size();
}

// The texts before the first and between the first and second "."; no value without a ".".
std::optional<std::pair<QStringView, QStringView>> firstTwoPieces(QStringView time)
{
    // "25.500.7" gives "25" and "500", and "25." gives "25" and an empty piece. The second search
    // runs on the rest, so its position counts from there. The views point into the caller's text
    // and must not outlive it.
    const qsizetype firstPoint = time.indexOf(u'.');
    if (firstPoint < 0)
        return std::nullopt;
    const QStringView rest = time.mid(firstPoint + 1);
    const qsizetype secondPoint = rest.indexOf(u'.');
    return std::pair{time.left(firstPoint), secondPoint < 0 ? rest : rest.left(secondPoint)};
}

// "25.500" is 25 hours and 500 thousandths. Anything unreadable is the whole number 0,
// which the JSON column writes as 0, not 0.0.
WeekEntry hoursFromTime(QStringView time)
{
    const auto pieces = firstTwoPieces(time);
    if (!pieces)
        return 0;
    const std::optional<double> whole = parseNumber(pieces->first);
    const std::optional<double> thousandths = parseNumber(pieces->second);
    if (!whole || !thousandths)
        return 0;
    return roundDecimals(*whole + *thousandths / 1000, 2);
}

WeekEntry weekEntryFor(const WeekEntry& hours, const std::vector<int>& school_weeks)
{
    // A copy of the shared template, whose keys already exist, so the assignments below keep the
    // order percent, hour, weeks.
    WeekEntry entry = teacher_week();
    entry["hour"] = hours;
    // 25.5 hours give 25.5 / 46.57 = 0.5476, stored as 0.548. get<double> also reads the whole
    // number 0 that stands for an unreadable time.
    entry["percent"] = roundDecimals(hours.get<double>() / GLOBAL_HUNDRED_PERCENT, 3);
    entry["weeks"] = school_weeks;
    return entry;
}

}  // namespace

std::optional<object_teacher> check_user_input_by_args(QString short_, QString name,
                                                       QString surname, const QString& time,
                                                       const std::vector<int>& school_weeks,
                                                       QString email)
{
    // Quotes go before the count, so a quoted three-letter short passes and a text of nothing but
    // quotes is rejected as empty.
    short_ = withoutDoubleQuotes(std::move(short_));
    const qsizetype shortLength = codePointCount(short_);
    if (shortLength < shortestShort || shortLength > longestShort)
        return std::nullopt;

    WeekEntryList weeks{weekEntryFor(hoursFromTime(time), school_weeks)};
    // The record has no id yet, so check_user_input_by_object rejects it until one is set.
    return object_teacher(std::move(short_), withoutDoubleQuotes(std::move(name)),
                          withoutDoubleQuotes(std::move(surname)), std::move(weeks),
                          /*is_active=*/true, /*teacher_id=*/std::nullopt, /*comments=*/QString(),
                          /*saldo=*/0.0, withoutDoubleQuotes(std::move(email)));
}

std::optional<object_teacher> check_user_input_by_object(const object_teacher& teacher)
{
    if (!teacher.id)
        return std::nullopt;
    // Tests presence, not content: an empty text passes. A missing email is no obstacle.
    if (!teacher.name || !teacher.short_ || !teacher.surname || !teacher.comments)
        return std::nullopt;
    if (*teacher.id < 0)
        return std::nullopt;
    // True for an empty list, so a teacher without week entries passes.
    const bool allMappings = std::all_of(teacher.weeks.begin(), teacher.weeks.end(),
                                         [](const WeekEntry& entry) { return entry.is_object(); });
    if (!allMappings)
        return std::nullopt;
    return teacher;
}

bool check_num(QStringView text)
{
    return text.isEmpty() || parseNumber(text).has_value();
}

std::optional<WeekEntry> search_week(int week, const std::vector<WeekEntry>& entries)
{
    const auto found = std::find_if(entries.begin(), entries.end(), [week](const WeekEntry& entry) {
        const auto entryWeek = entry.find("week");
        // find returns end() for an entry that is no mapping, so such entries are skipped. The
        // JSON comparison is by value: 5.0 matches week 5, the text "5" does not.
        return entryWeek != entry.end() && *entryWeek == week;
    });
    if (found == entries.end())
        return std::nullopt;
    return *found;
}

}  // namespace quendix
