#pragma once
// One row of toggle buttons offering the class years of a school form.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/button_grid.h>
#include <quendix/elements/callback.h>
#include <quendix/elements/week_numbers.h>
#include <quendix/help_objects/class_years.h>

#include <QGridLayout>

#include <set>
#include <vector>

namespace quendix {

class WeekButton;

class ClassYearForm : public QGridLayout {
    Q_OBJECT
public:
    // Wide enough for "J1", "10" and "11".
    static constexpr int ButtonWidth = 32;

    // A layout, not a widget: its owner adds it to a layout of its own. The buttons are
    // created under `parent`, disabled and unchecked. `onClick` runs with the checked flag
    // when the user clicks a button.
    explicit ClassYearForm(
        QWidget* parent = nullptr, Callback onClick = voidFunction,
        quendix::object_class_years class_years = quendix::object_class_years(true));

    // Builds one button per class year in one row. A further call replaces the buttons
    // built before, which leave the grid at once and are deleted later.
    void make_years();

    // Class-year ids of the checked buttons, in button order.
    std::vector<int> get_years() const;

    // Checks exactly the buttons whose class-year id is in `years`.
    void set_years(const std::set<int>& years);
    template <WholeNumbers R>
    void set_years(const R& years)
    {
        set_years(toNumberSet(years));
    }

    // Enables or disables every class-year button; the layout itself is left alone.
    void setEnabled(bool enabled);

    Callback on_click;
    quendix::object_class_years object_class_years;
    // Button i stands for object_class_years.year_id_list[i].
    std::vector<WeekButton*> year_buttons;

private:
    QWidget* buttonParent;
    OrphanButtons orphans;
};

}  // namespace quendix
