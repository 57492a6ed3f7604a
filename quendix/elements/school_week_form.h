#pragma once
// Grid of week buttons offering the school weeks of a year, ten to a row.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/button_grid.h>
#include <quendix/elements/callback.h>
#include <quendix/elements/week_numbers.h>

#include <QGridLayout>

#include <set>
#include <vector>

namespace quendix {

class WeekButton;

// Weeks 1 to 52, the default choice of a grid.
std::vector<int> allCalendarWeeks();

class SchoolWeekForm : public QGridLayout {
    Q_OBJECT
public:
    static constexpr int ButtonsPerRow = 10;

    // A layout, not a widget: its owner adds it to a layout of its own. The buttons are
    // created under `parent`. `onClick` runs with the checked flag when the user clicks a
    // button; the program's own changes of the buttons call nothing.
    explicit SchoolWeekForm(QWidget* parent = nullptr, Callback onClick = voidFunction,
                            std::vector<int> enabled_weeks = allCalendarWeeks());

    // Builds one new button per week, disabled and unchecked, in the order of the list
    // (not sorted). A non-empty list replaces `enabled_weeks`; an empty one rebuilds the
    // weeks kept. The old buttons leave the grid at once and are deleted later, so a
    // button may rebuild the grid from its own click.
    void make_weeks(const std::vector<int>& enabled_weeks = {});

    // Week numbers of the checked buttons, in button order.
    std::vector<int> get_weeks() const;

    // Checks exactly the buttons whose week is in `weeks`; enabled states stay.
    void set_weeks(const std::set<int>& weeks);
    template <WholeNumbers R>
    void set_weeks(const R& weeks)
    {
        set_weeks(toNumberSet(weeks));
    }

    // Enables exactly the buttons whose week is in `weeks`; checked states stay.
    void make_weeks_enabled(const std::set<int>& weeks);
    template <WholeNumbers R>
    void make_weeks_enabled(const R& weeks)
    {
        make_weeks_enabled(toNumberSet(weeks));
    }

    // Enables or disables every week button; the layout itself is left alone.
    void setEnabled(bool enabled);

    Callback on_click;
    // The weeks that get a button, in display order (not the weeks enabled).
    std::vector<int> enabled_weeks;
    std::vector<WeekButton*> week_buttons;

private:
    QWidget* buttonParent;
    OrphanButtons orphans;
};

}  // namespace quendix
