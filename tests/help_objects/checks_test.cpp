/*
 * Tests how typed texts become a teacher record, how stored records are validated, and how week
 * entries are searched and records ordered. Most tests walk a table of inputs and expected
 * results, and small builders supply a record that is valid except for the property under test, so
 * a failing row points to one rule. Results come back as optionals, where no value means rejected,
 * not found or no sort key, so they are checked before they are read, or compared whole.
 */
#include <quendix/help_objects/checks.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quendix {
namespace {

// The short "ABC" is valid, so the time text alone decides what the week entry holds.
std::optional<object_teacher> teacherFromTime(const QString& time,
                                              const std::vector<int>& weeks = {5, 6})
{
    return check_user_input_by_args("ABC", "Anna", "Berg", time, weeks, "a@b.de");
}

// The whole entry as JSON text: key order, values, and whole (0) versus floating (0.0).
TEST(CheckUserInputByArgs, TurnsTheTimeTextIntoHoursAndPercent)
{
    // The piece after the point counts thousandths: "25.500" is 25 + 500/1000 = 25.5, but "25.5"
    // is 25 + 5/1000 = 25.005, rounded to 25.0. The percentages fit the already rounded hour
    // divided by 46.57: 40.12 / 46.57 = 0.8615 just below the tie gives 0.861, whereas 40.125
    // would give 0.862. A text without two readable pieces yields the whole number 0 for the hour,
    // not a rejection.
    const struct {
        QString time;
        const char* entry;
    } cases[] = {
        {"25.500", R"({"percent":0.548,"hour":25.5,"weeks":[5,6]})"},
        {"25.5", R"({"percent":0.537,"hour":25.0,"weeks":[5,6]})"},  // 25.005 lies below the tie
        {"46.570", R"({"percent":1.0,"hour":46.57,"weeks":[5,6]})"},
        {"12.345", R"({"percent":0.265,"hour":12.35,"weeks":[5,6]})"},
        {"40.125", R"({"percent":0.861,"hour":40.12,"weeks":[5,6]})"},  // exact tie, to even
        {"1.2.3", R"({"percent":0.021,"hour":1.0,"weeks":[5,6]})"},
        {"1.2.x", R"({"percent":0.021,"hour":1.0,"weeks":[5,6]})"},  // third piece ignored
        {" 25.500", R"({"percent":0.548,"hour":25.5,"weeks":[5,6]})"},
        {" 25 . 500 ", R"({"percent":0.548,"hour":25.5,"weeks":[5,6]})"},
        {"25", R"({"percent":0.0,"hour":0,"weeks":[5,6]})"},
        {"25,5", R"({"percent":0.0,"hour":0,"weeks":[5,6]})"},
        {".5", R"({"percent":0.0,"hour":0,"weeks":[5,6]})"},
        {"25.", R"({"percent":0.0,"hour":0,"weeks":[5,6]})"},
        {"", R"({"percent":0.0,"hour":0,"weeks":[5,6]})"},
        {"\"25\".500", R"({"percent":0.0,"hour":0,"weeks":[5,6]})"},  // time keeps its quotes
    };
    for (const auto& c : cases) {
        const auto teacher = teacherFromTime(c.time);
        ASSERT_TRUE(teacher) << c.time.toStdString();
        ASSERT_EQ(teacher->weeks.size(), 1u);
        EXPECT_EQ(teacher->weeks.front().dump(), c.entry) << c.time.toStdString();
    }
}

TEST(CheckUserInputByArgs, AcceptsShortsOfOneToThreeCharactersWithoutQuotes)
{
    // Quotes are removed before the length is measured: A"B"C has five characters but keeps three
    // and passes, while a pair of quotes leaves nothing and is rejected. An empty `kept` means
    // that no teacher is returned.
    const struct {
        QString given;
        std::optional<QString> kept;
    } cases[] = {
        {"A", "A"},
        {"ABC", "ABC"},
        {"ABCD", std::nullopt},
        {"A\"B\"C", "ABC"},
        {"", std::nullopt},
        {"\"\"", std::nullopt},
        {"ÄÖÜ", "ÄÖÜ"},
        {"ÄÖÜß", std::nullopt},
        // Outside the basic plane: three characters, but six UTF-16 units.
        {"\U0001D400\U0001D401\U0001D402", "\U0001D400\U0001D401\U0001D402"},
        {"\U0001D400\U0001D401\U0001D402\U0001D403", std::nullopt},
    };
    for (const auto& c : cases) {
        // The other texts are empty and must not cause a rejection, so the outcome depends on the
        // short alone.
        const auto teacher = check_user_input_by_args(c.given, "", "", "1.0", {}, "");
        ASSERT_EQ(teacher.has_value(), c.kept.has_value()) << c.given.toStdString();
        if (teacher) {
            EXPECT_EQ(teacher->short_, *c.kept);
        }
    }
}

TEST(CheckUserInputByArgs, BuildsANewActiveTeacherFromCleanedTexts)
{
    // The quotes stand at the start, in the middle and at both ends, so trimming only the ends
    // would not be enough.
    const std::vector<int> schoolWeeks{5, 6, 30};
    const auto teacher =
        check_user_input_by_args("\"AB", "An\"na", "\"Berg\"", "20.000", schoolWeeks, "a\"@b.de");
    ASSERT_TRUE(teacher);
    EXPECT_EQ(teacher->short_, "AB");
    EXPECT_EQ(teacher->name, "Anna");
    EXPECT_EQ(teacher->surname, "Berg");
    EXPECT_EQ(teacher->email, "a@b.de");
    EXPECT_EQ(teacher->id, std::nullopt);
    EXPECT_TRUE(teacher->is_active);
    EXPECT_FALSE(teacher->is_changed);
    EXPECT_EQ(teacher->comments, "");
    EXPECT_EQ(teacher->saldo, 0.0);
    ASSERT_EQ(teacher->weeks.size(), 1u);
    EXPECT_EQ(teacher->weeks.front()["weeks"].get<std::vector<int>>(), schoolWeeks);
    // Asked for after a teacher was built, the template must still have an empty list; otherwise
    // weeks 5, 6 and 30 would leak into later entries.
    EXPECT_EQ(teacher_week()["weeks"], WeekEntry::array());
}

// U+D800 is the first half of a surrogate pair. `text` must not begin with a second half, or the
// two would form one valid character. UTF-8 cannot represent the lone half, so results are
// compared as QString.
QString withLoneSurrogate(const QString& text)
{
    return QString(QChar(0xD800)) + text;
}

// None of these may crash; unreadable time texts give 0 hours.
TEST(CheckUserInputByArgs, SurvivesHostileTexts)
{
    // The explicit length 5 is needed because fromUtf16 would otherwise stop at the embedded null
    // and leave just "2".
    const QString nul = QString::fromUtf16(u"2\u00000.5", 5);
    const QString longDigits = QString(100000, u'1') + ".5";
    const QString longPoints(100000, u'.');
    const QString hostile[] = {nul,        withLoneSurrogate("1.5"),
                               longDigits, longPoints,
                               "1e999",    "1e999.5",
                               "--",       "_1",
                               "1__0.5",   "_1.5",
                               "nan.5"};
    for (const QString& text : hostile) {
        // The same text also goes in as name, surname and email, so cleaning those fields is
        // exercised too.
        const auto teacher = check_user_input_by_args("AB", text, text, text, {5}, text);
        ASSERT_TRUE(teacher);
        // The hour may be whole or floating, because an unreadable time gives a whole 0; the
        // percentage is floating even then.
        EXPECT_TRUE(teacher->weeks.front()["hour"].is_number());
        EXPECT_TRUE(teacher->weeks.front()["percent"].is_number_float());
    }

    // Only texts whose hour must be exactly 0 are repeated here. "1e999" is among them because it
    // has no point to split at, although check_num accepts it as a number.
    for (const QString& time :
         {nul, longPoints, QString("--"), QString("_1.5"), QString("1__0.5"), QString("1e999")})
        EXPECT_EQ(teacherFromTime(time)->weeks.front()["hour"], 0) << time.size();

    EXPECT_FALSE(check_user_input_by_args(QString(100000, u'A'), "", "", "", {}, ""));
    // Null characters count towards the length like others, so four of them exceed the limit of
    // three.
    EXPECT_FALSE(check_user_input_by_args(QString(QChar(0)).repeated(4), "", "", "", {}, ""));
    // The unpaired half counts as one character: with "AB" it makes three, just within the limit,
    // and it is kept unchanged.
    const auto surrogateShort =
        check_user_input_by_args(withLoneSurrogate("AB"), "", "", "", {}, "");
    ASSERT_TRUE(surrogateShort);
    EXPECT_EQ(surrogateShort->short_, withLoneSurrogate("AB"));
}

// The defaults form a record that passes the check when given a valid id and entries, so each case
// can spoil a single property.
object_teacher storedTeacher(std::optional<RecordId> id, WeekEntryList weeks, bool active = true)
{
    return object_teacher("ABC", "Anna", "Berg", std::move(weeks), active, id);
}

// A text read from a NULL cell has no value.
template <class Field>
object_teacher withoutText(Field field)
{
    object_teacher teacher = storedTeacher(4, {teacher_week()});
    // `field` is a pointer to member, so one helper can clear whichever text the case names.
    teacher.*field = std::nullopt;
    return teacher;
}

TEST(CheckUserInputByObject, PassesStoredTeachersWhoseEntriesAreMappings)
{
    // A record passes with an id of 0 or more, entries that are all JSON objects, and values for
    // name, short, surname and comments. An empty entry list is fine, and so is an inactive
    // teacher.
    const struct {
        const char* description;
        object_teacher teacher;
        bool passes;
    } cases[] = {
        {"id 0, mapping entries", storedTeacher(0, {teacher_week(), saldo_week()}), true},
        {"no entries", storedTeacher(12, {}), true},
        {"inactive", storedTeacher(3, {teacher_week()}, false), true},
        {"contents of a mapping are not examined", storedTeacher(3, {WeekEntry{{"x", "y"}}}), true},
        {"id -1", storedTeacher(-1, {teacher_week()}), false},
        {"no id", storedTeacher(std::nullopt, {teacher_week()}), false},
        {"an entry is a list", storedTeacher(1, {teacher_week(), WeekEntry::array()}), false},
        {"an entry is a number", storedTeacher(1, {WeekEntry(5)}), false},
        {"an entry is null", storedTeacher(1, {WeekEntry()}), false},
        {"no name", withoutText(&object_teacher::name), false},
        {"no short", withoutText(&object_teacher::short_), false},
        {"no surname", withoutText(&object_teacher::surname), false},
        {"no comments", withoutText(&object_teacher::comments), false},
        {"no email: not examined", withoutText(&object_teacher::email), true},
    };
    for (const auto& c : cases) {
        const auto checked = check_user_input_by_object(c.teacher);
        ASSERT_EQ(checked.has_value(), c.passes) << c.description;
        if (checked) {
            // A passing record must come back with its id and entries as they were given.
            EXPECT_EQ(checked->id, c.teacher.id);
            EXPECT_EQ(checked->weeks, c.teacher.weeks);
        }
    }
}

TEST(CheckNum, AcceptsTheEmptyTextAndNumbersOnly)
{
    // Apart from the empty text, the accepted forms are those that Python's float() reads:
    // surrounding spaces, exponents, "nan" and single underscores between digits. A lone space is
    // therefore no number although the empty text passes, and "1__0" fails where "1_0" is
    // accepted.
    const struct {
        QString text;
        bool number;
    } cases[] = {
        {"", true},
        {"12", true},
        {" 12.5 ", true},
        {"1e3", true},
        {"nan", true},
        {"-0.5", true},
        {"1_0", true},
        {"1e999", true},  // too large for a double, still a number
        {QString(100000, u'1'), true},
        {"12,5", false},
        {"abc", false},
        {"1.2.3", false},
        {" ", false},
        {"--", false},
        {"_1", false},
        {"1__0", false},
        {QString::fromUtf16(u"1\u0000", 2), false},
        {withLoneSurrogate("1"), false},
        {QString(100000, u'.'), false},
    };
    // Only the first 20 characters are printed, since two of the texts are 100000 characters long.
    for (const auto& c : cases)
        EXPECT_EQ(check_num(c.text), c.number) << c.text.left(20).toStdString();
}

// The tag in "courses" makes entries of the same week unequal, so a test can tell which one was
// found.
WeekEntry saldoEntry(int week, const char* tag)
{
    WeekEntry entry = saldo_week();
    entry["week"] = week;
    entry["courses"].push_back(tag);
    return entry;
}

TEST(SearchWeek, FindsTheFirstEntryOfTheWeek)
{
    const std::vector<WeekEntry> entries{saldoEntry(5, "a"), saldoEntry(7, "b"),
                                         saldoEntry(7, "c")};
    // Entries "b" and "c" both belong to week 7; returning "c" would mean that the search did not
    // stop at the first match.
    EXPECT_EQ(search_week(7, entries), entries[1]);
    EXPECT_EQ(search_week(5, entries), entries[0]);
    EXPECT_EQ(search_week(8, entries), std::nullopt);
    EXPECT_EQ(search_week(7, {}), std::nullopt);
}

TEST(SearchWeek, SkipsEntriesWithoutAWeek)
{
    // In turn: a JSON string, a list, an object without "week", and an object whose week is the
    // text "7". None of them may match the number 7 or break the search before it reaches the last
    // entry.
    const std::vector<WeekEntry> entries{WeekEntry("7"), WeekEntry::array({7}), teacher_week(),
                                         WeekEntry{{"week", "7"}},
                                         WeekEntry{{"week", 7}, {"tag", "found"}}};
    EXPECT_EQ(search_week(7, entries), entries.back());
    // A missing week must not be read as 0, or the teacher_week() entry would be found here.
    EXPECT_EQ(search_week(0, entries), std::nullopt);
}

TEST(SortObjectListKey, OrdersSurnamesByCodePoints)
{
    // The last two names tell the orders apart: U+1D400 is stored in UTF-16 as a pair starting
    // with 0xD835, which is below 0xFF5A, so comparing code units would swap them.
    const QStringList ascending{
        "Adam",  "Zimmer", "adam",      "Öz",
        "ärger", "\uFF5A", "\U0001D400"};  // code-point order, unlike UTF-16 order
    std::vector<object_teacher> teachers;
    // Filled in reverse, so that the order below can only come from sorting.
    for (auto it = ascending.crbegin(); it != ascending.crend(); ++it)
        teachers.emplace_back("AB", "", *it, WeekEntryList{});

    std::sort(teachers.begin(), teachers.end(), [](const auto& a, const auto& b) {
        // Dereferencing is valid because every teacher here has a surname; without one there would
        // be no key.
        return *sort_object_list_key(a) < *sort_object_list_key(b);
    });

    QStringList sorted;
    for (const auto& teacher : teachers)
        sorted << teacher.surname.value();
    EXPECT_EQ(sorted, ascending);
}

TEST(SortObjectListKey, OrdersYearsAsNumbers)
{
    // As texts, "2100" would sort before "999" and "10" before "5", so these pairs fail if years
    // are compared as strings.
    const object_school_year later("b", "", 2100, {}, 0, 0);
    const object_school_year earlier("a", "", 999, {}, 0, 0);
    EXPECT_LT(*sort_object_list_key(earlier), *sort_object_list_key(later));

    const object_class tenth(1, "10a", 10);
    const object_class fifth(2, "5a", 5);
    EXPECT_LT(*sort_object_list_key(fifth), *sort_object_list_key(tenth));
}

// The registry lists a year that is no number before every numeric year, newest first.
TEST(SortObjectListKey, PutsATextYearAfterEveryNumericYear)
{
    // A text key is greater than even 9999, so a descending sort puts it first. Year 0 is an
    // ordinary number below 9999, not a missing year.
    const object_school_year text("t", "", QStringLiteral("abc"), {}, 0, 0);
    const object_school_year late("l", "", std::int64_t{9999}, {}, 0, 0);
    const object_school_year zero("z", "", std::int64_t{0}, {}, 0, 0);
    EXPECT_LT(*sort_object_list_key(late), *sort_object_list_key(text));
    EXPECT_LT(*sort_object_list_key(zero), *sort_object_list_key(late));
}

TEST(SortObjectListKey, GivesNoKeyToRecordsWithoutYearOrSurname)
{
    // Two record types have neither field, while the teacher has the field but no value in it;
    // both cases give an empty optional, which callers must check before comparing keys.
    EXPECT_EQ(sort_object_list_key(object_ftime(1, "Aufsicht", 1.0, 2.0)), std::nullopt);
    EXPECT_EQ(sort_object_list_key(general_subject(1, "Mathe")), std::nullopt);
    EXPECT_EQ(sort_object_list_key(withoutText(&object_teacher::surname)), std::nullopt);
}

}  // namespace
}  // namespace quendix
