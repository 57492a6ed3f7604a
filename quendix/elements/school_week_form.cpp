/*
 * Fills a grid layout with one button per week and keeps the state in the buttons themselves: the
 * week number is read back from the text and the selection from the checked flag. make_weeks
 * creates the buttons, and the other methods loop over week_buttons. A rebuild therefore loses the
 * selection, and weeks have to be checked and enabled again after it.
 */
#include <quendix/elements/school_week_form.h>

#include <quendix/elements/week_button.h>

#include <numeric>

namespace quendix {

namespace {

// Calendar weeks of a year.
constexpr int weeksPerYear = 52;

// The button's text must stay a plain number, since toInt returns 0 for anything else.
int weekOf(const WeekButton* button)
{
    return button->text().toInt();
}

}  // namespace

std::vector<int> allCalendarWeeks()
{
    std::vector<int> weeks(weeksPerYear);
    std::iota(weeks.begin(), weeks.end(), 1);
    return weeks;
}

SchoolWeekForm::SchoolWeekForm(QWidget* parent, Callback onClick, std::vector<int> enabled_weeks)
    : on_click(detail::orVoid(std::move(onClick))),
      enabled_weeks(std::move(enabled_weeks)),
      buttonParent(parent)
{
    // The default empty list keeps the weeks just stored by the initializer list.
    make_weeks();
}

void SchoolWeekForm::make_weeks(const std::vector<int>& enabled_weeks)
{
    if (!enabled_weeks.empty())
        this->enabled_weeks = enabled_weeks;
    // Has to precede the loop, which fills the grid from its first cell again.
    retireButtons(*this, week_buttons);
    for (std::size_t n = 0; n < this->enabled_weeks.size(); ++n) {
        auto* button =
            new WeekButton(buttonParent, WeekButton::DefaultSide, WeekButton::DefaultSide,
                           QString::number(this->enabled_weeks[n]), on_click);
        orphans.track(button);
        week_buttons.push_back(button);
        // With ten buttons to a row, n = 23 lands in row 2, column 3, both counted from 0.
        addWidget(button, static_cast<int>(n) / ButtonsPerRow, static_cast<int>(n) % ButtonsPerRow);
    }
}

std::vector<int> SchoolWeekForm::get_weeks() const
{
    std::vector<int> weeks;
    for (const WeekButton* button : week_buttons) {
        if (button->isChecked())
            weeks.push_back(weekOf(button));
    }
    return weeks;
}

void SchoolWeekForm::set_weeks(const std::set<int>& weeks)
{
    for (WeekButton* button : week_buttons)
        button->setChecked(weeks.count(weekOf(button)) > 0);
}

void SchoolWeekForm::make_weeks_enabled(const std::set<int>& weeks)
{
    for (WeekButton* button : week_buttons)
        button->setEnabled(weeks.count(weekOf(button)) > 0);
}

// Hides QLayout::setEnabled, which is not virtual, so a call through a QLayout pointer reaches the
// layout's own version instead.
void SchoolWeekForm::setEnabled(bool enabled)
{
    for (WeekButton* button : week_buttons)
        button->setEnabled(enabled);
}

}  // namespace quendix
