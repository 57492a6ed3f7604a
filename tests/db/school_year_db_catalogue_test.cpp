/*
 * Covers the catalogue that bookings refer to: general subjects, classes, subjects and function
 * times. Entries are written through db and read back through it or by raw SQL, and most tests
 * compare the complete list of messages, so the order of the steps is checked as well. Deleting
 * reaches into other tables first: a general subject is unlinked from its subjects, and a subject
 * or function time loses its bookings. The last tests deal with stored class years that cannot be
 * read and with changes that match no row.
 */
#include "school_year_db_fixture.h"

#include <functional>

using namespace quendix;
using namespace quendix::dbtest;

namespace {

const QString fach = QStringLiteral("Fach");
const QString klasse = QStringLiteral("Klasse");
const QString unterricht = QStringLiteral("Unterricht");
const QString fZeiten = QStringLiteral("F-Zeiten");
// This is the category of the bookings. It turns up here because deleting a catalogue entry also
// deletes the bookings that point to it.
const QString zeiten = QStringLiteral("Zeiten");

// The id stays empty, as the database assigns it on insert. For generalSubject, -1 is the value
// that the database itself writes once a general subject has been deleted.
object_subject subject(const char* name, std::int64_t generalSubject,
                       std::vector<int> classYears = {5, 6, 20})
{
    return object_subject(std::nullopt, QString::fromUtf8(name), QStringLiteral("Ma"), 1.25, 4.0,
                          std::move(classYears), generalSubject, 10);
}

class CatalogueTest : public SchoolYearDbTest {};

// Nothing clears the sink along the way, so the block at the end lists the whole sequence. The raw
// look at the table adds no message, as it does not go through db.
TEST_F(CatalogueTest, GeneralSubjectsAndClassesRoundTripWithTheirMessages)
{
    EXPECT_EQ(db->new_general_subject(QStringLiteral("Mathe")), 1);
    EXPECT_TRUE(db->update_general_subject(general_subject(1, QStringLiteral("Mathematik"))));
    EXPECT_EQ(db->new_class(QStringLiteral("a"), 5), 1);
    // Both columns change, the year from 5 to 20 and the name from a to b. The message joins the
    // new values to 20b, not the ones being replaced.
    EXPECT_TRUE(db->update_class(object_class(1, QStringLiteral("b"), 20)));
    EXPECT_EQ(rows("SELECT id_class_year, name FROM classes"), std::vector<std::string>{"20|b"});

    const auto subjects = db->get_all_general_subjects();
    const auto classes = db->get_all_classes();
    // Both readings return an optional list, so they are checked before they are dereferenced.
    ASSERT_TRUE(subjects && classes);
    ASSERT_EQ(subjects->size(), 1u);
    EXPECT_EQ(subjects->front().id, 1);
    EXPECT_EQ(subjects->front().name, QStringLiteral("Mathematik"));
    ASSERT_EQ(classes->size(), 1u);
    EXPECT_EQ(classes->front().id, 1);
    EXPECT_EQ(classes->front().name, QStringLiteral("b"));
    EXPECT_EQ(classes->front().year, 20);

    EXPECT_TRUE(db->delete_class(1));
    EXPECT_EQ(sink.take(),
              (std::vector{info(fach, "Neues Fach Mathe in Datenbank eingetragen"),
                           info(fach, "Fach Mathematik in Datenbank aktualisiert"),
                           info(klasse, "Neue Klasse 5a in Datenbank eingetragen"),
                           info(klasse, "Klasse 20b in Datenbank aktualisiert"),
                           info(fach, "Es wurden 1 Einträge aus der Datenbank gelesen"),
                           info(klasse, "Es wurden 1 Einträge aus der Datenbank gelesen"),
                           info(klasse, "Klasse mit ID 1 aus der Datenbank gelöscht")}));
}

TEST_F(CatalogueTest, SubjectsAndFunctionTimesRoundTripWithTheirMessages)
{
    EXPECT_EQ(db->new_subject(subject("Mathe 5", 3)), 1);
    EXPECT_EQ(db->new_ftime(object_ftime(std::nullopt, QStringLiteral("Aufsicht"), 0.5, 2.0)), 1);
    // The class years are kept as JSON text in a single column. The hour is stored as a real even
    // when it is a whole number, hence 4.0 and not 4.
    EXPECT_EQ(rows("SELECT id_class_years, typeof(default_hour), default_hour FROM subjects"),
              std::vector<std::string>{"[5, 6, 20]|real|4.0"});

    // The empty list replaces the stored 5, 6 and 20. It has to be written and read back as a list
    // without entries, which differs from a NULL cell: that one makes the reading fail.
    auto changed = subject("Mathe 6", 4, {});
    // The update finds its row by this id, which the helper leaves empty.
    changed.id = 1;
    EXPECT_TRUE(db->update_subject(changed));
    EXPECT_TRUE(db->update_ftime(object_ftime(1, QStringLiteral("Pausenaufsicht"), 1.0, 3.0)));

    // Reading a single entry logs nothing even when it succeeds: the expected messages at the end
    // hold no line for these calls.
    const auto byId = db->get_subject_by_id(1);
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->name, QStringLiteral("Mathe 6"));
    EXPECT_EQ(byId->short_, QStringLiteral("Ma"));
    EXPECT_EQ(byId->factor, 1.25);
    EXPECT_EQ(byId->default_hour, 4.0);
    EXPECT_TRUE(byId->class_years.empty());
    EXPECT_EQ(byId->general_subject, 4);
    EXPECT_EQ(byId->type, 10);
    const auto ftime = db->get_ftime_by_id(1);
    ASSERT_TRUE(ftime);
    EXPECT_EQ(ftime->name, QStringLiteral("Pausenaufsicht"));
    EXPECT_EQ(ftime->factor, 1.0);
    EXPECT_EQ(ftime->default_hour, 3.0);
    EXPECT_FALSE(db->get_subject_by_id(2));  // no row: no value and no message
    EXPECT_FALSE(db->get_ftime_by_id(2));

    ASSERT_TRUE(db->new_subject(subject("Deutsch", 1)));
    const auto all = db->get_all_subjects();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].class_years, (std::vector<int>{5, 6, 20}));
    EXPECT_EQ(db->get_all_ftimes().size(), 1u);

    EXPECT_EQ(sink.take(),
              (std::vector{info(unterricht, "Neuer Unterricht Mathe 5 in Datenbank eingetragen"),
                           info(fZeiten, "Neue F-Zeit Aufsicht in Datenbank eingetragen"),
                           info(unterricht, "Unterricht Mathe 6 in Datenbank aktualisiert"),
                           info(fZeiten, "F-Zeit Pausenaufsicht in Datenbank aktualisiert"),
                           info(unterricht, "Neuer Unterricht Deutsch in Datenbank eingetragen"),
                           info(unterricht, "Es wurden 2 Einträge aus der Datenbank gelesen"),
                           info(fZeiten, "Es wurden 1 Einträge aus der Datenbank gelesen")}));
}

// The subjects survive the deletion of their general subject. Their reference goes to -1 before
// the row is removed, as the order of the messages shows, so it does not point to a deleted row in
// between.
TEST_F(CatalogueTest, DeletingAGeneralSubjectMarksItsSubjectsFirst)
{
    ASSERT_EQ(db->new_general_subject(QStringLiteral("Mathe")), 1);
    // D5 refers to general subject 2, which was never created; the insert accepts that. It stands
    // between the two others to show that just the references to 1 are changed.
    for (auto s : {subject("M5", 1), subject("D5", 2), subject("M6", 1)})
        ASSERT_TRUE(db->new_subject(s));
    sink.take();

    EXPECT_TRUE(db->delete_general_subject(1));
    // The marking step gives one message, although it changes two subjects.
    EXPECT_EQ(sink.take(),
              (std::vector{info(unterricht, "Unterricht mit Fach ID 1 in Datenbank aktualisiert"),
                           info(fach, "Fach mit ID 1 aus der Datenbank gelöscht")}));
    EXPECT_EQ(rows("SELECT name, id_subject_name FROM subjects"),
              (std::vector<std::string>{"M5|-1", "D5|2", "M6|-1"}));
    EXPECT_EQ(value("SELECT count(*) FROM general_subjects"), "0");
}

// Runs one scenario for both kinds: item 1 gets two bookings and item 2 gets one, then item 1 is
// deleted. Item 2 and its booking must remain.
TEST_F(CatalogueTest, DeletingASubjectOrFunctionTimeRemovesItsBookingsFirst)
{
    // The functions hide which db calls a kind needs, and the names go into the raw SQL of the
    // checks. itemColumn is the column of bookingTable that points to itemTable.
    struct Case {
        const char* kind;
        std::function<std::optional<RecordId>()> insertItem;
        std::function<object_course(RecordId)> booking;
        std::function<bool(RecordId)> remove;
        std::string itemTable, bookingTable, itemColumn;
        // Holds the messages of the delete alone, bookings before the item. They can name id 1
        // because the database is fresh and each item table counts for itself.
        std::vector<LoggedMessage> messages;
    };
    const Case cases[] = {
        {"function time",
         [&] { return db->new_ftime(object_ftime(std::nullopt, QStringLiteral("F"), 1.0, 1.0)); },
         [](RecordId item) { return object_course(0, 1, {}, 1.0, 1.0, 2, false, item); },
         [&](RecordId item) { return db->delete_ftime(item); },
         "ftimes",
         "booking_ftimes",
         "id_ftime",
         {info(zeiten, "F-Zeiten mit ID 1 aus der Datenbank booking_ftimes gelöscht"),
          info(fZeiten, "F-Zeit mit ID 1 aus der Datenbank gelöscht")}},
        {"subject",
         [&] { return db->new_subject(subject("S", -1)); },
         [](RecordId item) {
             // With the function time left empty, the item lands in the last argument and the
             // course becomes a subject booking.
             return object_course(0, 1, {}, 1.0, 1.0, 2, false, std::nullopt, item);
         },
         [&](RecordId item) { return db->delete_subject(item); },
         "subjects",
         "booking_subjects",
         "id_subject",
         {info(zeiten, "Unterricht mit ID 1 aus der Datenbank booking_subjects gelöscht"),
          info(unterricht, "Unterricht mit ID 1 aus der Datenbank gelöscht")}},
    };
    for (const auto& c : cases) {
        const auto first = c.insertItem();
        const auto second = c.insertItem();
        ASSERT_EQ(first, 1) << c.kind;
        // Two bookings of the same item are allowed, and they show that the delete takes all of
        // its bookings, not just one.
        ASSERT_TRUE(db->new_course(c.booking(*first)) && db->new_course(c.booking(*first)));
        ASSERT_TRUE(db->new_course(c.booking(*second)));
        sink.take();

        EXPECT_TRUE(c.remove(*first)) << c.kind;
        EXPECT_EQ(sink.take(), c.messages) << c.kind;
        EXPECT_EQ(rows("SELECT id FROM " + c.itemTable), std::vector<std::string>{"2"}) << c.kind;
        // These are the ids of the items, not of the bookings: the booking left has id 3 and
        // points to item 2.
        EXPECT_EQ(rows("SELECT " + c.itemColumn + " FROM " + c.bookingTable),
                  std::vector<std::string>{"2"})
            << c.kind;
        // The gap left by item 1 is not filled; counting goes on after item 2.
        EXPECT_EQ(c.insertItem(), 3) << c.kind;
    }
}

// One row with unreadable class years spoils the reading of the whole list, although M5 is intact.
// Reading by id fails for the broken row alone.
TEST_F(CatalogueTest, BrokenClassYearsFailTheSubjectReadings)
{
    ASSERT_TRUE(db->new_subject(subject("M5", 1)));
    ASSERT_TRUE(db->new_subject(subject("M6", 1)));
    ASSERT_TRUE(
        db->execute_sql(QStringLiteral("UPDATE subjects SET id_class_years = NULL WHERE id = 2")));
    sink.take();

    // The good row is not returned either. The value alone looks the same as for an empty table;
    // the error messages make the difference.
    EXPECT_TRUE(db->get_all_subjects().empty());
    EXPECT_FALSE(db->get_subject_by_id(2));
    EXPECT_TRUE(db->get_subject_by_id(1));
    // The column number in the cause counts from 0: id is 0, name 1, short 2, and id_class_years
    // is 6. The successful reading of subject 1 adds nothing here.
    EXPECT_EQ(
        sink.take(),
        (std::vector{
            error(unterricht, "Fehler beim Auslesen der Einträge in der Datenbank"),
            errorCause(unterricht, "NULL in JSON column 6"),
            error(unterricht, "Unterricht mit ID 2 konnte nicht aus der Datenbank gelesen werden"),
            errorCause(unterricht, "NULL in JSON column 6")}));
}

// A statement that matches no row counts as success, so a true result does not prove that the
// entry existed.
TEST_F(CatalogueTest, ChangesOfMissingRowsStillSucceed)
{
    EXPECT_TRUE(db->update_general_subject(general_subject(9, QStringLiteral("X"))));
    EXPECT_TRUE(db->update_class(object_class(9, QStringLiteral("x"), 5)));
    EXPECT_TRUE(db->update_ftime(object_ftime(9, QStringLiteral("X"), 1.0, 1.0)));
    EXPECT_TRUE(db->delete_general_subject(9));
    EXPECT_TRUE(db->delete_ftime(9));
    const auto messages = sink.take();
    // Five calls give seven messages: one for each of the three updates and two for each delete,
    // which first reports its step on the subjects or bookings.
    EXPECT_EQ(messages.size(), 7u);  // each step with its success message
    for (const auto& m : messages)
        EXPECT_EQ(m.type, LOGGING_TYPES::INFO) << m.message.toStdString();
}

}  // namespace
