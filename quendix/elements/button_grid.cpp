#include <quendix/elements/button_grid.h>

#include <quendix/elements/week_button.h>

#include <QGridLayout>

#include <algorithm>

namespace quendix {

void retireButtons(QGridLayout& grid, std::vector<WeekButton*>& buttons)
{
    for (WeekButton* button : buttons) {
        // Left in the grid until Qt deletes it, an old button would share its cell with
        // the new one, and a grid not placed in a window would keep a dangling item.
        grid.removeWidget(button);
        button->hide();
        button->deleteLater();
    }
    buttons.clear();
}

OrphanButtons::~OrphanButtons()
{
    for (const QPointer<WeekButton>& button : buttons) {
        if (button && !button->parent())
            delete button.data();
    }
}

void OrphanButtons::track(WeekButton* button)
{
    std::erase_if(buttons, [](const QPointer<WeekButton>& gone) { return gone.isNull(); });
    buttons.emplace_back(button);
}

}  // namespace quendix
