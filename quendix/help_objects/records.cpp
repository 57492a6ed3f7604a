/*
 * Supplies the constructors of the plain data records, the JSON templates for week entries, the
 * list of subject types and the empty placeholder records. The constructors move their arguments
 * into the members and check nothing. Templates, type list and placeholders are built on first
 * call, live until the program ends and are handed out as const references to one shared object. A
 * caller that wants a changed version copies it first, as weekEntryFor does with teacher_week.
 */
#include <quendix/help_objects/records.h>

#include <quendix/globals/globals_core.h>

#include <utility>

namespace quendix {

// The templates are built key by key: ordered_json keeps that order, and the literal types
// decide the JSON form (1.0 a floating number, 0 a whole one).
const WeekEntry& teacher_week()
{
    static const WeekEntry entry = [] {
        WeekEntry week = WeekEntry::object();
        week["percent"] = 1.0;
        week["hour"] = GLOBAL_HUNDRED_PERCENT;
        // An explicit empty array, so that the column is written as [] and not as null while no
        // weeks are set.
        week["weeks"] = WeekEntry::array();
        return week;
    }();
    return entry;
}

const WeekEntry& saldo_week()
{
    static const WeekEntry entry = [] {
        WeekEntry week = WeekEntry::object();
        week["percent"] = 1.0;
        week["hour"] = GLOBAL_HUNDRED_PERCENT;
        // The key search_week looks for. Entries made from teacher_week have "weeks" instead and
        // are not found by it.
        week["week"] = 0;
        week["courses"] = WeekEntry::array();
        week["ftimes"] = WeekEntry::array();
        return week;
    }();
    return entry;
}

// In the initialisers the name outside the parentheses is the member and the one inside is the
// parameter. Texts and lists arrive by value and are moved, so a caller passing a temporary pays
// for no copy.
object_school_year::object_school_year(QString id, QString name, SchoolYearValue year,
                                       std::vector<int> school_weeks, std::int64_t halfyear,
                                       std::int64_t g8)
    : id(std::move(id)),
      year(std::move(year)),
      name(std::move(name)),
      school_weeks(std::move(school_weeks)),
      halfyear(halfyear),
      g8(g8)
{
}

bool operator==(const object_school_year& a, const object_school_year& b)
{
    // The order of school_weeks counts: {1, 2} differs from {2, 1}. A year held as text differs
    // from the same year held as a number.
    return a.id == b.id && a.year == b.year && a.name == b.name &&
           a.school_weeks == b.school_weeks && a.halfyear == b.halfyear && a.g8 == b.g8;
}

// An absent text and an empty one are kept apart: check_user_input_by_object refuses a missing
// name but accepts an empty one.
object_teacher::object_teacher(std::optional<QString> short_, std::optional<QString> name,
                               std::optional<QString> surname, WeekEntryList weeks, bool is_active,
                               std::optional<RecordId> teacher_id, std::optional<QString> comments,
                               double saldo, std::optional<QString> email)
    : id(teacher_id),
      short_(std::move(short_)),
      name(std::move(name)),
      surname(std::move(surname)),
      weeks(std::move(weeks)),
      is_active(is_active),
      comments(std::move(comments)),
      saldo(saldo),
      email(std::move(email))
{
}

namespace {

// An entry without a "weeks" list contributes nothing.
int weekCount(const WeekEntry& entry)
{
    const auto weeks = entry.find("weeks");
    // find gives end() for an entry that is no mapping, so the type test is reached only with a
    // real value.
    if (weeks == entry.end() || !weeks->is_array())
        return 0;
    return static_cast<int>(weeks->size());
}

}  // namespace

int object_teacher::get_weeks_length() const
{
    int length = 0;
    // Adds up list lengths without looking for repeats: entries with weeks {1, 2} and {2, 3} give
    // 4, not 3.
    for (const WeekEntry& entry : weeks)
        length += weekCount(entry);
    return length;
}

general_subject::general_subject(std::optional<RecordId> id, QString name)
    : id(id), name(std::move(name))
{
}

subject::subject(std::optional<RecordId> id, QString name) : id(id), name(std::move(name))
{
}

object_class::object_class(RecordId id, QString name, std::int64_t year)
    : id(id), name(std::move(name)), year(year)
{
}

// factor and hour are both double, and the last two arguments are both whole numbers, so the
// compiler does not notice a swapped pair.
object_subject::object_subject(std::optional<RecordId> subject_id, QString name, QString short_,
                               double factor, double hour, std::vector<int> class_years,
                               std::int64_t general_subject, std::int64_t subject_type)
    : id(subject_id),
      name(std::move(name)),
      short_(std::move(short_)),
      factor(factor),
      default_hour(hour),
      class_years(std::move(class_years)),
      general_subject(general_subject),
      type(subject_type)
{
}

object_ftime::object_ftime(std::optional<RecordId> ftime_id, QString name, double factor,
                           double hour)
    : id(ftime_id), name(std::move(name)), factor(factor), default_hour(hour)
{
}

// The course id comes first and the teacher id second. Both have the same type, as do id_ftime and
// id_subject at the end, so swapped arguments compile without complaint.
object_course::object_course(RecordId course_id, RecordId teacher_id, QString name, double factor,
                             double hour, std::int64_t weeks, bool changed,
                             std::optional<RecordId> id_ftime, std::optional<RecordId> id_subject)
    : id(course_id),
      id_ftime(id_ftime),
      id_subject(id_subject),
      name(std::move(name)),
      id_teacher(teacher_id),
      factor(factor),
      hour(hour),
      weeks(weeks),
      changed(changed)
{
}

subject_type_object::subject_type_object(std::optional<int> type_id, std::optional<QString> name)
    : id(type_id), name(std::move(name))
{
}

const std::vector<subject_type_object>& subject_types()
{
    // The list order is fixed here; a type is identified by its id, 10 or 20, not by its position.
    static const std::vector<subject_type_object> types{
        subject_type_object(10, QStringLiteral("Alle Klassen des Jahrgangs")),
        subject_type_object(20, QStringLiteral("Gruppen im Jahrgang")),
    };
    return types;
}

QString record_id_text(const std::optional<RecordId>& id)
{
    // Tests whether an id is present, not its value, so id 0 gives "0" and not the placeholder
    // text.
    return id ? QString::number(*id) : VOID_RECORD_ID;
}

const object_school_year& void_object_school_year()
{
    // The year is the text "2022", not a number, so yearSortKey puts this record after those with
    // numeric years in ascending order.
    static const object_school_year record(QStringLiteral("--"), QString(),
                                           SchoolYearValue(QStringLiteral("2022")), {}, 1, 0);
    return record;
}

const object_teacher& void_object_teacher()
{
    // Name and surname are present but empty, so sort_object_list_key still returns a key for this
    // record, one that sorts before other surnames.
    static const object_teacher record(QStringLiteral("--"), QString(), QString(), {});
    return record;
}

const general_subject& void_general_subject()
{
    static const general_subject record(std::nullopt, QString());
    return record;
}

const object_subject& void_subject()
{
    // No id, and -1 for both the general subject and the type; -1 is none of the ids that
    // subject_types lists.
    static const object_subject record(std::nullopt, QString(), QString(), 0.0, 0.0, {}, -1, -1);
    return record;
}

const object_ftime& void_ftime()
{
    static const object_ftime record(std::nullopt, QString(), 0.0, 0.0);
    return record;
}

}  // namespace quendix
