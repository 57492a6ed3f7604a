#pragma once
// Plain records in which planning data travels between the data store, the widgets and
// the programs. Constructors store their arguments unchecked; checks live in checks.h.

#include <quendix/help_objects/help_objects_component.h>

#include <quendix/text/number_text.h>

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace quendix {

class schoolYearDB;

// Keys that a school-year database assigns.
using RecordId = std::int64_t;

// A mapping with the keys "percent", "hour", "weeks" (teacher_week) or "percent", "hour",
// "week", "courses", "ftimes" (saldo_week), in that order. ordered_json keeps the key order
// and tells a whole number (0) from a floating one (0.0), as the JSON column must.
using WeekEntry = nlohmann::ordered_json;
using WeekEntryList = std::vector<WeekEntry>;

// Templates: copy, then set values; never change them.
const WeekEntry& teacher_week();
const WeekEntry& saldo_week();

// A school year's calendar year: a whole number, or the text that a registry row holds
// where its year is no number (SQL from outside can write one).
using SchoolYearValue = std::variant<std::int64_t, QString>;

struct object_school_year {
    object_school_year(QString id, QString name, SchoolYearValue year,
                       std::vector<int> school_weeks, std::int64_t halfyear, std::int64_t g8);

    QString id;
    SchoolYearValue year;
    QString name;
    std::vector<int> school_weeks;
    std::int64_t halfyear;
    std::int64_t g8;
    std::shared_ptr<schoolYearDB> db;  // filled by the planning program, never by the package
    bool is_changed = false;
    bool school_weeks_changed = false;

    // Compares id, year, name, school_weeks (in order), halfyear and g8 only.
    friend bool operator==(const object_school_year& a, const object_school_year& b);
};

// The texts have no value where a stored row holds NULL; such a teacher fails the check
// and is never written back.
struct object_teacher {
    object_teacher(std::optional<QString> short_, std::optional<QString> name,
                   std::optional<QString> surname, WeekEntryList weeks, bool is_active = true,
                   std::optional<RecordId> teacher_id = std::nullopt,
                   std::optional<QString> comments = QString(), double saldo = 0.0,
                   std::optional<QString> email = QString());

    std::optional<RecordId> id;     // no value until stored
    std::optional<QString> short_;  // "short" is a C++ keyword
    std::optional<QString> name;
    std::optional<QString> surname;
    WeekEntryList weeks;
    bool is_active;
    bool is_changed = false;
    std::optional<QString> comments;
    double saldo;
    std::optional<QString> email;

    // Week numbers over all entries, a week held by two entries counting twice.
    int get_weeks_length() const;
};

struct general_subject {
    general_subject(std::optional<RecordId> id, QString name);

    std::optional<RecordId> id;  // no value only for void_general_subject
    QString name;
    bool is_changed = false;
};

// Same shape as general_subject; kept for the planning program.
struct subject {
    subject(std::optional<RecordId> id, QString name);

    std::optional<RecordId> id;
    QString name;
    bool is_changed = false;
};

struct object_class {
    object_class(RecordId id, QString name, std::int64_t year);

    RecordId id;
    QString name;
    std::int64_t year;  // class-year id, see object_class_years
    bool is_changed = false;
};

struct object_subject {
    object_subject(std::optional<RecordId> subject_id, QString name, QString short_, double factor,
                   double hour, std::vector<int> class_years, std::int64_t general_subject,
                   std::int64_t subject_type);

    std::optional<RecordId> id;  // no value only for void_subject
    QString name;
    QString short_;
    double factor;
    double default_hour;
    std::vector<int> class_years;
    std::int64_t general_subject;  // -1: none
    std::int64_t type;             // a subject_types id
    bool is_changed = false;
};

struct object_ftime {
    object_ftime(std::optional<RecordId> ftime_id, QString name, double factor, double hour);

    std::optional<RecordId> id;  // no value only for void_ftime
    QString name;
    double factor;
    double default_hour;
    bool is_changed = false;
};

// A booking of a function time (id_ftime set) or a subject (id_subject set) to a teacher.
struct object_course {
    object_course(RecordId course_id, RecordId teacher_id, QString name, double factor, double hour,
                  std::int64_t weeks, bool changed = false,
                  std::optional<RecordId> id_ftime = std::nullopt,
                  std::optional<RecordId> id_subject = std::nullopt);

    RecordId id;
    std::optional<RecordId> id_ftime;
    std::optional<RecordId> id_subject;
    // No value when the booked item no longer exists; the defaults start at 0 and the
    // data store sets them from the item.
    std::optional<QString> name;
    RecordId id_teacher;
    double factor;
    std::optional<WholeOrFloat> default_factor = std::int64_t{0};
    std::optional<WholeOrFloat> default_hour = std::int64_t{0};
    double hour;
    std::int64_t weeks;
    bool changed;
    bool is_new = false;
    bool is_deleted = false;
    bool is_changed = false;
};

struct subject_type_object {
    explicit subject_type_object(std::optional<int> type_id = std::nullopt,
                                 std::optional<QString> name = std::nullopt);

    std::optional<int> id;
    std::optional<QString> name;
};

// The two subject types: 10 "Alle Klassen des Jahrgangs", 20 "Gruppen im Jahrgang".
const std::vector<subject_type_object>& subject_types();

// The text that stands for the id of a void record, "--".
inline const QString VOID_RECORD_ID = QStringLiteral("--");

// An integer id as text; the id of a void record (no value) as VOID_RECORD_ID.
QString record_id_text(const std::optional<RecordId>& id);

// Placeholders shown where nothing is chosen. Their integer ids have no value, so that no
// number passes for a stored row; their text form is "--" (record_id_text). The void teacher's
// weeks are empty and the void school year's year is the text "2022".
const object_school_year& void_object_school_year();
const object_teacher& void_object_teacher();
const general_subject& void_general_subject();
const object_subject& void_subject();
const object_ftime& void_ftime();

}  // namespace quendix
