#pragma once
// One school year's database "dbs/<id>.sql": teachers, catalogue and bookings.
// Every operation catches its own failures, logs a German message and returns its failure
// result: no value, false or an empty list.

#include <quendix/db/db_component.h>

#include <quendix/db/database.h>
#include <quendix/help_objects/records.h>

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quendix {

// False for a character that a file name cannot hold on Windows or Linux: a control
// character (NUL and tab included), < > : " / \\ | ? *.
[[nodiscard]] bool isFileNameCharacter(QChar c);

// True for a name that Windows takes for a device (CON, PRN, AUX, NUL, COM0-9, LPT0-9),
// also with an extension.
[[nodiscard]] bool isWindowsDeviceName(const QString& name);

// A name as Windows compares names: two names with the same key may be one file there. It
// ignores letter case as Unicode upper-cases letters ("ı" and "ſ" match "I" and "S" there
// too) and as it folds them, so it may join names that Windows keeps apart: the safe side
// for a name that must not meet another.
[[nodiscard]] QString fileNameKey(const QString& name);

// A school-year id names one file in "dbs/", so it must be a plain file name: not empty,
// not "." or "..", no Windows device name, and of file-name characters only (":" would be a
// drive prefix or, on Windows, a file's stream); nor may its file be the registry's,
// "dbs/main_db.sql" in any letter case. The update journal accepts exactly these.
[[nodiscard]] bool isPlainSchoolYearId(const QString& id);

class schoolYearDB : public Database {
public:
    // Opens (creating if missing) "dbs/" + uuid + ".sql" and creates the missing tables. An
    // id that is no plain name (isPlainSchoolYearId) opens nothing: the refusal is logged, and
    // every operation then fails with the refusal in place of the connection check's message
    // (no message names the file that was never opened). A statement waits up to
    // `busyTimeout` for a file that another program has locked.
    explicit schoolYearDB(QString uuid, LogSink* log_object = nullptr,
                          std::chrono::milliseconds busyTimeout = defaultBusyTimeout);

    const QString& uuid() const { return schoolYearId; }

    // Teachers (sender "Lehrkräfte").
    std::optional<RecordId> new_teacher(const object_teacher& teacher);
    // Refuses a record that check_user_input_by_object refuses, silently.
    bool update_teacher(const object_teacher& teacher);
    // Gives each teacher's single or first longest week entry the new weeks.
    void change_all_teachers_weeks(const std::vector<int>& new_weeks);
    bool delete_teacher(RecordId teacher_id);
    std::optional<std::vector<object_teacher>> get_all_teacher();
    // The teachers of the last reading; after a broken row, those before it.
    const std::vector<object_teacher>& all_teachers() const { return allTeachers; }

    // General subjects (sender "Fach").
    std::optional<RecordId> new_general_subject(const QString& name);
    bool update_general_subject(const general_subject& subject);
    // Marks the subjects that refer to it with -1 first.
    bool delete_general_subject(RecordId subject_id);
    std::optional<std::vector<general_subject>> get_all_general_subjects();

    // Classes (sender "Klasse").
    std::optional<RecordId> new_class(const QString& name, std::int64_t year);
    bool update_class(const object_class& schoolClass);
    bool delete_class(RecordId class_id);
    std::optional<std::vector<object_class>> get_all_classes();

    // Subjects (sender "Unterricht").
    std::optional<RecordId> new_subject(const object_subject& subject);
    bool update_subject(const object_subject& subject);
    bool delete_general_subject_from_subject(RecordId general_subject_id);
    // Deletes the subject's bookings first.
    bool delete_subject(RecordId subject_id);
    std::optional<object_subject> get_subject_by_id(RecordId subject_id);
    std::vector<object_subject> get_all_subjects();

    // Function times (sender "F-Zeiten").
    std::optional<RecordId> new_ftime(const object_ftime& ftime);
    bool update_ftime(const object_ftime& ftime);
    // Deletes the function time's bookings first.
    bool delete_ftime(RecordId ftime_id);
    std::optional<object_ftime> get_ftime_by_id(RecordId ftime_id);
    std::vector<object_ftime> get_all_ftimes();

    // Bookings (sender "Zeiten"). course_type: 0 function times, 1 subjects; any other
    // value makes a delete return false without touching anything.
    static constexpr int courseTypeFtime = 0;
    static constexpr int courseTypeSubject = 1;
    std::optional<RecordId> new_course(const object_course& course);
    bool update_course_ftime(const object_course& course);
    bool update_course_subject(const object_course& course);
    std::vector<object_course> get_all_ftimes_for_teacher(RecordId teacher_id);
    std::vector<object_course> get_all_subjects_for_teacher(RecordId teacher_id);
    // Lowers every booking of the teacher that runs longer than teacher_weeks.
    bool update_all_bookings_after_week_change(RecordId teacher_id, std::int64_t teacher_weeks);
    bool delete_course(RecordId course_id, int course_type);
    bool delete_course_by_time_id(RecordId time_id, int course_type);
    bool delete_all_courses_by_teacher_id(RecordId teacher_id);

private:
    bool create_tables();
    // Every row of `sql` as a record, logging the count; no value (after logging) on failure.
    template <class Mapper>
    auto readAllLogged(std::string_view sql, const QString& sender, Mapper map);
    // The record of the row with `id`, or no value without such a row, logging nothing;
    // no value after logging `failure` when the reading fails.
    template <class Mapper>
    auto readByIdLogged(std::string_view sql, RecordId id, const QString& sender,
                        const QString& failure, Mapper map);
    std::optional<RecordId> insertBooking(SqliteConnection* cursor, const object_course& course,
                                          int course_type);
    bool updateBooking(const object_course& course, int course_type);
    std::vector<object_course> bookingsForTeacher(RecordId teacher_id, int course_type);

    QString schoolYearId;
    std::vector<object_teacher> allTeachers;
};

}  // namespace quendix
