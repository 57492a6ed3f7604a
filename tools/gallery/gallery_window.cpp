/*
 * Builds one window of sample widgets filled with fixed German texts and records. Each builder
 * function creates its widgets under the given parent and returns a layout that has no parent yet;
 * section() sets that layout under a heading, and the constructor stacks the resulting blocks in
 * three columns of fixed width. One sample teacher is made first and handed to both the booking
 * list and the allotment editor, so the two show the same person. Ownership follows Qt's parent
 * chain: once a layout is installed, the widgets in it move to the widget that holds it.
 */
#include "gallery_window.h"

#include <quendix/elements/class_year_form.h>
#include <quendix/elements/default_combo_box.h>
#include <quendix/elements/default_group_box.h>
#include <quendix/elements/default_label1.h>
#include <quendix/elements/default_line_edit1.h>
#include <quendix/elements/default_listview.h>
#include <quendix/elements/default_progres_bar.h>
#include <quendix/elements/default_text_edit1.h>
#include <quendix/elements/default_time_percent_widget.h>
#include <quendix/elements/default_widget_list_view.h>
#include <quendix/elements/delete_button.h>
#include <quendix/elements/delete_form.h>
#include <quendix/elements/delete_form2.h>
#include <quendix/elements/error_mail_widget.h>
#include <quendix/elements/g8_combo_box.h>
#include <quendix/elements/half_year_combo_box.h>
#include <quendix/elements/head_label1.h>
#include <quendix/elements/head_label2.h>
#include <quendix/elements/open_button.h>
#include <quendix/elements/save_button.h>
#include <quendix/elements/school_week_form.h>
#include <quendix/elements/standard_button.h>
#include <quendix/elements/standard_checkbox.h>
#include <quendix/elements/standard_menu_button.h>
#include <quendix/elements/week_button.h>
#include <quendix/elements/year_combo_box.h>
#include <quendix/globals/globals.h>
#include <quendix/help_objects/records.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPalette>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>
#include <vector>

namespace quendix::gallery {

namespace {

// Room for each column of the gallery.
constexpr int narrowColumn = 340;
// The middle column is the widest because it holds the booking list and the allotment editor. The
// widths are passed to setFixedWidth, so a column does not grow with the window.
constexpr int wideColumn = 620;
constexpr int formColumn = 420;
// Sample teacher's weeks: full time 5 to 12, half time 13 to 18; 19 to 25 are free.
constexpr int fullTimeFirst = 5, fullTimeLast = 12, halfTimeLast = 18;

// Both ends are included: weekRange(13, 18) gives six weeks, 13 to 18. If first is greater than
// last, the loop does not run and the result is empty.
std::vector<int> weekRange(int first, int last)
{
    std::vector<int> weeks;
    for (int week = first; week <= last; ++week)
        weeks.push_back(week);
    return weeks;
}

object_teacher sampleTeacher()
{
    // Only the weeks are set on this entry; its other values stay as teacher_week() delivers them,
    // while the second entry replaces percent and hour as well.
    WeekEntry fullTime = teacher_week();
    fullTime["weeks"] = weekRange(fullTimeFirst, fullTimeLast);
    WeekEntry halfTime = teacher_week();
    halfTime["percent"] = 0.5;
    halfTime["hour"] = 23.29;
    // Starting one past the full-time range keeps the two entries from sharing a week: 5 to 12 is
    // eight weeks, 13 to 18 is six. A change to fullTimeLast moves both borders together.
    halfTime["weeks"] = weekRange(fullTimeLast + 1, halfTimeLast);
    return object_teacher(QStringLiteral("MÜL"), QStringLiteral("Anna"), QStringLiteral("Müller"),
                          {fullTime, halfTime}, true, 1);
}

std::vector<BookingRecord> sampleBookings()
{
    struct Sample {
        const char* name;
        double factor, defaultFactor, hour, defaultHour;
        int weeks;
        bool isFtime;
    };
    // The rows differ in how they relate to their defaults: the first matches both, "Physik 9b"
    // has factor 1.2 against a default of 1.0, and "Informatik AG" has 2.0 hours against 1.5. The
    // last row is the one with isFtime set.
    const Sample samples[] = {
        {"Mathematik 7a", 1.0, 1.0, 4.0, 4.0, 14, false},
        {"Physik 9b", 1.2, 1.0, 2.0, 2.0, 6, false},
        {"Informatik AG", 0.5, 0.5, 2.0, 1.5, 8, false},
        {"Klassenleitung 7a", 1.0, 1.0, 1.0, 1.0, 14, true},
    };
    std::vector<BookingRecord> bookings;
    RecordId id = 11;
    for (const Sample& s : samples) {
        // Exactly one of the two last arguments holds an id: an isFtime row passes 2 and then
        // nothing, the others pass nothing and then their own id. With ids counting up from 11,
        // "Physik 9b" gets 12 in both places, and "Klassenleitung 7a" is record 14 with the 2.
        auto course = std::make_shared<object_course>(
            id, 1, QString::fromUtf8(s.name), s.factor, s.hour, s.weeks, false,
            s.isFtime ? std::optional<RecordId>(2) : std::nullopt,
            s.isFtime ? std::nullopt : std::optional<RecordId>(id));
        // The constructor call carries only the actual factor and hour, so the defaults are set
        // here, while the pointer still has the concrete course type.
        course->default_factor = s.defaultFactor;
        course->default_hour = s.defaultHour;
        bookings.push_back(course);
        ++id;
    }
    return bookings;
}

// A titled block of the gallery.
QWidget* section(QWidget* parent, const QString& title, QLayout* content)
{
    // The widgets in `content` were created as children of `parent`. Since `layout` is already
    // installed on `block`, addLayout takes over `content` and moves those widgets to `block`, so
    // the block can be placed and destroyed as a unit.
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    // Without margins of its own, a block lines up with the edge of its column; the outer frame
    // comes from the window's layout.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* heading = new HeadLabel2(block, GLOBALWIDTH, GLOBALHEIGHT, title);
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(heading);
    layout->addLayout(content);
    return block;
}

QLayout* basicWidgets(QWidget* parent)
{
    auto* grid = new QGridLayout();
    grid->addWidget(new HeadLabel1(parent, GLOBALWIDTH, GLOBALHEIGHT, QStringLiteral("Lehrkraft:")),
                    0, 0);
    grid->addWidget(
        new DefaultLineEdit1(parent, std::nullopt, GLOBALHEIGHT, QStringLiteral("Anna Müller")), 0,
        1);
    grid->addWidget(new DefaultLabel1(parent, std::nullopt, std::nullopt, QStringLiteral("Kürzel")),
                    1, 0);
    // The same label class as its neighbour, recoloured after construction, so that the normal and
    // the changed text colour stand side by side.
    auto* changed =
        new DefaultLabel1(parent, std::nullopt, std::nullopt, QStringLiteral("MÜL (geändert)"));
    changed->change_txtcolor(QStringLiteral("#b00020"));
    grid->addWidget(changed, 1, 1);
    auto* comment = new DefaultTextEdit1(parent, std::nullopt, 60,
                                         QStringLiteral("Teilzeit ab KW 13, Klassenleitung 7a."));
    grid->addWidget(comment, 2, 0, 1, 2);
    auto* progress = new DefaultProgresBar(parent);
    progress->setRange(0, 100);
    progress->setValue(60);
    grid->addWidget(progress, 3, 0, 1, 2);

    auto* group = new DefaultGroupBox(parent, QStringLiteral("Status"));
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->setContentsMargins(8, 24, 8, 8);  // keep the boxes clear of the title
    auto* active = new StandardCheckbox(group);
    active->setChecked(true);
    groupLayout->addWidget(active);
    groupLayout->addWidget(
        new StandardCheckbox(group, GLOBALWIDTH, GLOBALHEIGHT, QStringLiteral("Saldo prüfen")));
    grid->addWidget(group, 4, 0, 1, 2);
    return grid;
}

QLayout* buttons(QWidget* parent)
{
    auto* grid = new QGridLayout();
    grid->addWidget(
        new StandardButton(parent, std::nullopt, GLOBALHEIGHT, QStringLiteral("Standard")), 0, 0);
    grid->addWidget(new OpenButton(parent, std::nullopt, GLOBALHEIGHT, QStringLiteral(" Öffnen ")),
                    0, 1);
    grid->addWidget(new DeleteButton(parent), 1, 0);
    grid->addWidget(new SaveButton(parent), 1, 1);
    auto* disabled =
        new StandardButton(parent, std::nullopt, GLOBALHEIGHT, QStringLiteral("Gesperrt"));
    disabled->setEnabled(false);
    grid->addWidget(disabled, 2, 0);
    grid->addWidget(
        new StandardMenuButton(
            parent, GLOBALWIDTH, GLOBALHEIGHT, QStringLiteral("Menü"), voidFunction, GLOBALFONT(),
            {{QStringLiteral("Neu"), voidFunction}, {QStringLiteral("Öffnen"), voidFunction}}),
        2, 1);

    // Toggle buttons: checked, unchecked, and checked but disabled.
    auto* weeks = new QHBoxLayout();
    // The two flags run through all four combinations; the last button, "8", is both unchecked and
    // disabled.
    const struct {
        const char* label;
        bool checked;
        bool enabled;
    } states[] = {{"5", true, true}, {"6", false, true}, {"7", true, false}, {"8", false, false}};
    for (const auto& state : states) {
        auto* week = new WeekButton(parent, WeekButton::DefaultSide, WeekButton::DefaultSide,
                                    QString::fromUtf8(state.label));
        week->setEnabled(state.enabled);
        week->setChecked(state.checked);
        weeks->addWidget(week);
    }
    // The stretch takes the spare width of the two-column row, which keeps the week buttons
    // together at the left.
    weeks->addStretch();
    grid->addLayout(weeks, 3, 0, 1, 2);
    return grid;
}

QLayout* comboBoxes(QWidget* parent)
{
    auto* grid = new QGridLayout();
    grid->addWidget(new DefaultLabel1(parent, std::nullopt, std::nullopt, QStringLiteral("Jahr")),
                    0, 0);
    grid->addWidget(new YearComboBox(parent), 0, 1);
    grid->addWidget(
        new DefaultLabel1(parent, std::nullopt, std::nullopt, QStringLiteral("Schulform")), 1, 0);
    auto* g8 = new G8ComboBox(parent);
    g8->set_options(1);
    grid->addWidget(g8, 1, 1);
    grid->addWidget(
        new DefaultLabel1(parent, std::nullopt, std::nullopt, QStringLiteral("Halbjahr")), 2, 0);
    // The alignment keeps this box at its preferred width; without it the grid would let the box
    // fill the cell.
    grid->addWidget(new HalfYearComboBox(parent), 2, 1, Qt::AlignLeft);
    grid->addWidget(new DefaultLabel1(parent, std::nullopt, std::nullopt, QStringLiteral("Fach")),
                    3, 0);
    auto* subjects = new DefaultComboBox(parent);
    subjects->add_to_list(QStringLiteral("Mathematik"));
    subjects->add_to_list(QStringLiteral("Physik"), true);
    subjects->add_to_list(QStringLiteral("Informatik"));
    grid->addWidget(subjects, 3, 1);
    return grid;
}

QLayout* textList(QWidget* parent)
{
    auto* layout = new QVBoxLayout();
    auto* teachers = new DefaultListview(parent);
    for (const char* name : {"Becker, Jonas", "Müller, Anna", "Schmidt, Lea", "Yilmaz, Deniz"})
        teachers->add_to_list(QString::fromUtf8(name));
    teachers->add_to_list(QStringLiteral("Neu, Lehrkraft"), true);
    // Selected only after all five rows have been added, because the index refers to a row of the
    // filled list.
    teachers->set_current_index(1);
    teachers->setMinimumHeight(120);  // room for the five sample rows
    layout->addWidget(teachers);
    return layout;
}

QLayout* bookingList(QWidget* parent, const object_teacher& teacher)
{
    auto* layout = new QVBoxLayout();
    auto* bookings = new DefaultWidgetListView(parent);
    // The teacher is set before the first booking goes in, so the list already has its teacher
    // when add_to_list runs.
    bookings->change_teacher(teacher);
    for (const BookingRecord& booking : sampleBookings())
        bookings->add_to_list(booking, true);
    bookings->setMinimumHeight(240);  // four rows and the header
    layout->addWidget(bookings);
    return layout;
}

QLayout* allotment(QWidget* parent, const object_teacher& teacher)
{
    auto* layout = new QVBoxLayout();
    const std::vector<int> schoolWeeks(WEEKS_HALFYEAR1.begin(), WEEKS_HALFYEAR1.end());
    auto* editor = new DefaultTimePercentWidget(parent, schoolWeeks);
    editor->update(teacher);
    // Calls the button's handler directly, as no click happens here. It comes after update(), so
    // it acts on an editor that already holds the sample teacher.
    editor->all_week_button_clicked();
    editor->setMinimumHeight(360);  // grid, inputs and the two entries
    layout->addWidget(editor);
    return layout;
}

QLayout* forms(QWidget* parent)
{
    auto* layout = new QVBoxLayout();
    auto* inlineForm = new DeleteForm2(parent, QStringLiteral("Lehrkraft MÜL löschen?"));
    // The gallery itself is not visible yet, so this only marks the form as shown; it appears on
    // screen together with the window.
    inlineForm->show();
    layout->addWidget(inlineForm);

    // The dialog, shown inside the gallery instead of as a window of its own.
    auto* dialog = new DeleteForm(parent, QStringLiteral("Buchung löschen"));
    // A dialog stays a separate window even when it has a parent, until its window type is
    // changed. This happens before the gallery is shown, since changing the flags of a visible
    // widget hides it.
    dialog->setWindowFlags(Qt::Widget);
    dialog->setFixedHeight(150);  // two answer buttons of 60 pixels and the margins
    layout->addWidget(dialog);

    auto* report = new ErrorMailWidget(parent);
    report->text->setPlainText(
        QStringLiteral("Beim Speichern der Buchung ist ein Fehler aufgetreten."));
    report->setFixedHeight(150);  // a few lines of report text
    layout->addWidget(report);
    return layout;
}

QLayout* weekGrid(QWidget* parent)
{
    auto* weeks = new SchoolWeekForm(parent);
    // Weeks are enabled first and selected second. The selection lies within 1 to 30 and forms two
    // separate runs, 5 to 8 and 27 to 28.
    weeks->make_weeks_enabled(weekRange(1, 30));
    weeks->set_weeks(std::vector<int>{5, 6, 7, 8, 27, 28});
    // The form is itself a layout, so it is returned directly and needs no wrapper.
    return weeks;
}

QLayout* classYears(QWidget* parent)
{
    auto* layout = new QVBoxLayout();
    auto* g8 = new ClassYearForm(parent);
    g8->setEnabled(true);
    g8->set_years(std::vector<int>{5, 6, 20});
    // The first form relies on its constructor defaults, while this one is given its own class
    // years object, so the two can differ in the years they offer.
    auto* g9 = new ClassYearForm(parent, voidFunction, object_class_years(false));
    g9->set_years(std::vector<int>{11});
    layout->addLayout(g8);
    layout->addLayout(g9);
    return layout;
}

}  // namespace

GalleryWindow::GalleryWindow(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Quendix – Widget-Galerie"));
    // Qt fills a child widget's background from the palette only with this flag set, so the colour
    // also holds when the gallery is embedded in a parent.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(GLOBAL_BACKGROUND));
    setPalette(background);

    // This object is gone when the constructor returns; the builders take it by reference and may
    // use it only while they run.
    const object_teacher teacher = sampleTeacher();

    auto* left = new QVBoxLayout();
    left->addWidget(
        section(this, QStringLiteral("Beschriftungen und Eingaben"), basicWidgets(this)));
    left->addWidget(section(this, QStringLiteral("Schaltflächen"), buttons(this)));
    left->addWidget(section(this, QStringLiteral("Auswahlfelder"), comboBoxes(this)));
    left->addWidget(section(this, QStringLiteral("Liste"), textList(this)));
    left->addStretch();

    auto* middle = new QVBoxLayout();
    middle->addWidget(
        section(this, QStringLiteral("Buchungen von Anna Müller"), bookingList(this, teacher)));
    middle->addWidget(
        section(this, QStringLiteral("Arbeitszeit von Anna Müller"), allotment(this, teacher)));
    middle->addStretch();

    auto* right = new QVBoxLayout();
    right->addWidget(section(this, QStringLiteral("Formulare"), forms(this)));
    right->addWidget(section(this, QStringLiteral("Schulwochen"), weekGrid(this)));
    right->addWidget(section(this, QStringLiteral("Jahrgänge G8 und G9"), classYears(this)));
    right->addStretch();

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(12, 12, 12, 12);  // a frame around the whole gallery
    columns->setSpacing(16);
    // The column layouts have no parent until setLayout hands them to a holder, which then owns
    // the blocks inside. Fixed widths of 340, 620 and 420, two gaps of 16 and margins of 12 on
    // both sides add up to 1436 pixels. Top alignment keeps a shorter column from being centred
    // beside a taller one.
    auto addColumn = [&](QLayout* column, int width) {
        auto* holder = new QWidget(this);
        holder->setLayout(column);
        holder->setFixedWidth(width);
        columns->addWidget(holder, 0, Qt::AlignTop);
    };
    addColumn(left, narrowColumn);
    addColumn(middle, wideColumn);
    addColumn(right, formColumn);
}

}  // namespace quendix::gallery
