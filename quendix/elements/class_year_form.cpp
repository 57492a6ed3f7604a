/*
 * Turns a list of class years into a row of toggle buttons and translates between checked buttons
 * and year ids. Button i, name i and id i belong together, so reading and setting go by index
 * alone.
 */
#include <quendix/elements/class_year_form.h>

#include <quendix/elements/week_button.h>

namespace quendix {

ClassYearForm::ClassYearForm(QWidget* parent, Callback onClick,
                             quendix::object_class_years class_years)
    : on_click(detail::orVoid(std::move(onClick))),
      object_class_years(std::move(class_years)),
      buttonParent(parent)
{
    make_years();
}

void ClassYearForm::make_years()
{
    retireButtons(*this, year_buttons);
    const QStringList& names = object_class_years.year_name_list;
    for (int i = 0; i < names.size(); ++i) {
        auto* button =
            new WeekButton(buttonParent, ButtonWidth, WeekButton::DefaultSide, names[i], on_click);
        // Without a parent widget the new button has no owner yet, so the tracker must know it to
        // free it.
        orphans.track(button);
        year_buttons.push_back(button);
        addWidget(button, 0, i);
    }
}

std::vector<int> ClassYearForm::get_years() const
{
    std::vector<int> years;
    const auto& ids = object_class_years.year_id_list;
    // The second bound covers an id list shorter than the name list that the buttons came from.
    for (std::size_t i = 0; i < year_buttons.size() && i < ids.size(); ++i) {
        if (year_buttons[i]->isChecked())
            years.push_back(ids[i]);
    }
    return years;
}

void ClassYearForm::set_years(const std::set<int>& years)
{
    const auto& ids = object_class_years.year_id_list;
    // A button without an id ends unchecked, and a year without a button is ignored.
    for (std::size_t i = 0; i < year_buttons.size(); ++i)
        year_buttons[i]->setChecked(i < ids.size() && years.count(ids[i]) > 0);
}

void ClassYearForm::setEnabled(bool enabled)
{
    for (WeekButton* button : year_buttons)
        button->setEnabled(enabled);
}

}  // namespace quendix
