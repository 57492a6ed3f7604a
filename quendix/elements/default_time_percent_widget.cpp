/*
 * Edits how a teacher's school weeks are split into entries of weeks, hours and percent. Data
 * enters through update(), which stores the teacher and refreshes the list, the week form and the
 * input fields; user input goes through small reaction methods wired once in make_elements(). The
 * widget does not change the teacher's entries itself: a new entry or a delete request goes out
 * through the owner's callbacks, and the owner has to call update() to show the result. The hours
 * and percent fields rewrite each other under a shared flag that stops the two reactions from
 * looping.
 */
#include <quendix/elements/default_time_percent_widget.h>
#include <quendix/elements/field_colour.h>

#include <quendix/elements/decimal_input.h>
#include <quendix/elements/default_label1.h>
#include <quendix/elements/default_line_edit1.h>
#include <quendix/elements/delete_button.h>
#include <quendix/elements/kit_log.h>
#include <quendix/elements/open_button.h>
#include <quendix/elements/save_button.h>
#include <quendix/elements/school_week_form.h>
#include <quendix/globals/globals.h>
#include <quendix/text/number_text.h>

#include <QGridLayout>
#include <QHeaderView>
#include <QStringList>
#include <QTreeWidget>

#include <exception>

namespace quendix {

namespace {

// Background of the kit's dark input fields (DefaultLineEdit1's own).

QString shortestText(double value)
{
    return QString::fromStdString(numberText(value));
}

// A JSON number as the list shows it: whole numbers without a point (0), floating ones
// with at least one decimal (20.0). Anything else shows as nothing.
QString cellText(const WeekEntry& value)
{
    if (value.is_number_float())
        return shortestText(value.get<double>());
    if (value.is_number_integer())
        return QString::fromStdString(value.dump());
    return {};
}

// The week numbers of an allotment entry, in its order; what is no whole number is skipped.
std::vector<int> weeksOf(const WeekEntry& entry)
{
    std::vector<int> weeks;
    if (!entry.is_object())
        return weeks;
    const auto found = entry.find("weeks");
    if (found == entry.end() || !found->is_array())
        return weeks;
    // An array such as [3, "x", 5] yields 3 and 5.
    for (const auto& week : *found) {
        if (week.is_number_integer())
            weeks.push_back(week.get<int>());
    }
    return weeks;
}

// A missing key, or an entry that is no object, gives a null value, which cellText() shows as an
// empty cell.
WeekEntry valueOf(const WeekEntry& entry, const char* key)
{
    if (!entry.is_object())
        return {};
    const auto found = entry.find(key);
    return found == entry.end() ? WeekEntry() : *found;
}

}  // namespace

DefaultTimePercentWidget::DefaultTimePercentWidget(QWidget* parent, std::vector<int> school_weeks)
    : QWidget(parent), school_weeks(std::move(school_weeks))
{
    make_elements();
}

void DefaultTimePercentWidget::make_elements()
{
    listview = new QTreeWidget(this);
    listview->setColumnCount(3);
    listview->setHeaderLabels(
        {QStringLiteral("Wochen"), QStringLiteral("Stunden"), QStringLiteral("Prozent")});
    listview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listview->header()->setFont(GLOBALFONT());
    listview->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Cells sort as text, so "10" comes before "9" and the order shown can differ from that of
    // `teacher->weeks`; a list position is no index into that vector.
    listview->setSortingEnabled(true);
    elements.emplace_back(listview);

    label_hour = new DefaultLabel1(this, std::nullopt, std::nullopt, QStringLiteral("Stunden"));
    elements.emplace_back(label_hour);
    label_percent = new DefaultLabel1(this, std::nullopt, std::nullopt, QStringLiteral("Prozent"));
    elements.emplace_back(label_percent);

    weekForm = new SchoolWeekForm(
        this, [this](const QVariant&) { week_changed(); }, school_weeks);
    elements.emplace_back(weekForm);

    all_weeks_button =
        new OpenButton(this, AllWeeksButtonWidth, GLOBALHEIGHT, QStringLiteral("alle"),
                       [this](const QVariant&) { all_week_button_clicked(); });
    elements.emplace_back(all_weeks_button);

    // The callback leads to input_percent, which does not exist yet; this works because the field
    // sets its initial text before it connects the callback.
    input_hour = new DefaultLineEdit1(this, std::nullopt, GLOBALHEIGHT, QStringLiteral("--"),
                                      fieldBackgroundColour, GLOBAL_TEXTCOLOR_LIGHT, GLOBALFONT(),
                                      [this](const QVariant&) { hour_change(); });
    input_hour->setValidator(
        makeDecimalValidator(0.0, GLOBAL_HUNDRED_PERCENT, HourDecimals, input_hour));
    elements.emplace_back(input_hour);

    input_percent = new DefaultLineEdit1(
        this, std::nullopt, GLOBALHEIGHT, QStringLiteral("--"), fieldBackgroundColour,
        GLOBAL_TEXTCOLOR_LIGHT, GLOBALFONT(), [this](const QVariant&) { percent_change(); });
    input_percent->setValidator(makeDecimalValidator(0.0, 1.0, PercentDecimals, input_percent));
    elements.emplace_back(input_percent);

    delete_button = new DeleteButton(
        this, std::nullopt, GLOBALHEIGHT, QStringLiteral("-"), [this](const QVariant&) {
            // An owner's failure must not unwind through Qt's event loop.
            try {
                on_delete(listview->currentColumn());
            } catch (const std::exception& error) {
                qCWarning(elementsKitLog) << "on_delete failed:" << error.what();
            } catch (...) {
                qCWarning(elementsKitLog) << "on_delete failed";
            }
        });
    delete_button->setEnabled(false);
    elements.emplace_back(delete_button);

    new_button = new SaveButton(this, std::nullopt, GLOBALHEIGHT, QStringLiteral("+"),
                                [this](const QVariant&) { new_slot(); });
    new_button->setEnabled(false);
    elements.emplace_back(new_button);

    connect(listview, &QTreeWidget::itemClicked, this, [this] { listview_clicked(); });

    auto* grid = new QGridLayout();
    // The week form is a layout, not a widget, which is why it is added this way and has its own
    // type in `elements`.
    grid->addLayout(weekForm, 0, 0, 1, 4);
    grid->addWidget(all_weeks_button, 0, 4, 1, 1);
    grid->addWidget(label_hour, 1, 0, 1, 1);
    grid->addWidget(input_hour, 1, 1, 1, 1);
    grid->addWidget(label_percent, 1, 2, 1, 1);
    grid->addWidget(input_percent, 1, 3, 1, 1);
    grid->addWidget(new_button, 1, 4, 1, 1);
    grid->addWidget(listview, 2, 0, 1, 5);
    grid->addWidget(delete_button, 3, 3, 1, 2);
    setLayout(grid);
}

void DefaultTimePercentWidget::update(std::optional<object_teacher> teacher,
                                      const std::vector<int>& school_weeks)
{
    // The order matters: the list and calc_free_weeks() read the stored teacher, and the free
    // weeks are computed from the new school weeks. The buttons are disabled last, so no reaction
    // to the steps before leaves "+" enabled.
    this->teacher = std::move(teacher);
    update_listview();
    if (!school_weeks.empty()) {
        this->school_weeks = school_weeks;
        weekForm->make_weeks(school_weeks);
    }
    weekForm->make_weeks_enabled(calc_free_weeks());
    weekForm->set_weeks(std::set<int>());
    // Runs percent_change only when the field shows something else.
    input_percent->setText(QStringLiteral("1.0"));
    delete_button->setEnabled(false);
    new_button->setEnabled(false);
}

void DefaultTimePercentWidget::setEnabled(bool status)
{
    for (const auto& element : elements) {
        std::visit([status](auto* part) { part->setEnabled(status); }, element);
    }
    // The loop switched on "+" and "-" as well; update() turns them off again until a week or a
    // row is chosen. The teacher is passed as a copy, so moving it back into the member is well
    // defined.
    if (status)
        update(teacher);
}

void DefaultTimePercentWidget::connect_delete(Callback callback)
{
    on_delete = detail::orVoid(std::move(callback));
}

void DefaultTimePercentWidget::connect_on_new(WeekEntryCallback callback)
{
    // Calling an empty std::function throws, so an empty callback is replaced by one that does
    // nothing.
    if (callback)
        on_new = std::move(callback);
    else
        on_new = [](const WeekEntry&) {};
}

std::optional<int> DefaultTimePercentWidget::get_current_item() const
{
    if (!teacher)
        return std::nullopt;
    return listview->currentColumn();
}

std::set<int> DefaultTimePercentWidget::calc_free_weeks() const
{
    if (!teacher)
        return {};
    // With school weeks 1 to 4 and two entries holding 1, 2 and 2, 3, only 4 stays free; erasing
    // week 2 a second time has no effect.
    std::set<int> free(school_weeks.begin(), school_weeks.end());
    for (const WeekEntry& entry : teacher->weeks) {
        for (const int week : weeksOf(entry))
            free.erase(week);
    }
    return free;
}

void DefaultTimePercentWidget::percent_change()
{
    // The texts written here change the hours field, whose reaction must not answer back.
    if (is_updating)
        return;
    is_updating = true;
    // Text that is no number leaves the hours as they are. A text of 0.1234 counts as 0.123 for
    // the conversion but stays in the field; 1.4 is rewritten as 1 and gives the full
    // GLOBAL_HUNDRED_PERCENT hours.
    if (const auto typed = readDecimal(input_percent->text())) {
        double percent = roundDecimals(*typed, PercentDecimals);
        if (percent < 0.0) {
            percent = 0.0;
            input_percent->setText(QStringLiteral("0"));
        } else if (percent > 1.0) {
            percent = 1.0;
            input_percent->setText(QStringLiteral("1"));
        }
        input_hour->setText(
            shortestText(roundDecimals(percent * GLOBAL_HUNDRED_PERCENT, HourDecimals)));
    }
    // setText() runs the connected reactions before it returns, so the flag can be cleared here.
    is_updating = false;
}

void DefaultTimePercentWidget::hour_change()
{
    if (is_updating)
        return;
    is_updating = true;
    if (const auto typed = readDecimal(input_hour->text())) {
        double hours = *typed;  // taken as typed, not rounded
        if (hours < 0.0) {
            hours = 0.0;
            input_hour->setText(QStringLiteral("0"));
        } else if (hours > GLOBAL_HUNDRED_PERCENT) {
            hours = GLOBAL_HUNDRED_PERCENT;
            input_hour->setText(shortestText(GLOBAL_HUNDRED_PERCENT));
        }
        // A quotient of 0.33333 is written as 0.333, so converting back need not give the same
        // hours. The flag keeps that rounding from overwriting what was typed.
        input_percent->setText(
            shortestText(roundDecimals(hours / GLOBAL_HUNDRED_PERCENT, PercentDecimals)));
    }
    is_updating = false;
}

void DefaultTimePercentWidget::week_changed()
{
    if (!weekForm->get_weeks().empty())
        new_button->setEnabled(true);
}

void DefaultTimePercentWidget::all_week_button_clicked()
{
    // Empty without a teacher too, so the button then does nothing. Weeks already held by an entry
    // are left out of the choice.
    const std::set<int> free = calc_free_weeks();
    if (free.empty())
        return;
    weekForm->set_weeks(free);
    new_button->setEnabled(true);
}

void DefaultTimePercentWidget::new_slot()
{
    const auto hour = readDecimal(input_hour->text());
    const auto percent = readDecimal(input_percent->text());
    // With both missing, the focus goes to the hours first.
    if (!hour || !percent) {
        // No entry without both numbers; the cursor goes where one is missing.
        (hour ? input_percent : input_hour)->setFocus();
        return;
    }
    WeekEntry entry = teacher_week();
    // The numbers are stored as floating point, so hours typed as 3 later show in the list with a
    // decimal. The set of weeks becomes an ascending array.
    entry["hour"] = *hour;
    entry["percent"] = *percent;
    entry["weeks"] = weekForm->get_weeks();
    try {
        on_new(entry);
    } catch (...) {
        // The owner's failure leaves the widget as it was.
    }
}

void DefaultTimePercentWidget::listview_clicked()
{
    delete_button->setEnabled(true);
}

void DefaultTimePercentWidget::update_listview()
{
    // clear() deletes the old items, and the tree owns each item added below.
    listview->clear();
    if (!teacher)
        return;
    for (const WeekEntry& entry : teacher->weeks) {
        QStringList weeks;
        for (const int week : weeksOf(entry))
            weeks << QString::number(week);
        // An entry with weeks 3 and 4, hour 20.0 and percent 0.5 becomes the row "3 4", "20.0",
        // "0.5".
        listview->addTopLevelItem(new QTreeWidgetItem(
            QStringList{weeks.join(QLatin1Char(' ')), cellText(valueOf(entry, "hour")),
                        cellText(valueOf(entry, "percent"))}));
    }
}

}  // namespace quendix
