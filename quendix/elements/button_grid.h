#pragma once
// Life of the buttons that the week and class-year grids create.

#include <quendix/elements/elements_component.h>

#include <QPointer>

#include <vector>

class QGridLayout;

namespace quendix {

class WeekButton;

// Takes the buttons out of `grid` at once, hides them and hands them to Qt for deferred
// deletion; `buttons` ends empty. Deferred, because the click of one of them may be what
// asked for the rebuild.
void retireButtons(QGridLayout& grid, std::vector<WeekButton*>& buttons);

// A grid built without a parent widget and never placed in a window is the only owner of
// its buttons: these are deleted with the grid. Buttons that a widget took over are left
// to it.
class OrphanButtons {
public:
    OrphanButtons() = default;
    OrphanButtons(const OrphanButtons&) = delete;
    OrphanButtons& operator=(const OrphanButtons&) = delete;
    ~OrphanButtons();

    void track(WeekButton* button);

private:
    std::vector<QPointer<WeekButton>> buttons;
};

}  // namespace quendix
