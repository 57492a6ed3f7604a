#pragma once
// Chooses a calendar year, from two years ahead down to 2022.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/callback.h>
#include <quendix/globals/globals.h>

#include <QComboBox>

#include <functional>
#include <optional>
#include <vector>

namespace quendix {

// Yields the current calendar year.
using YearSource = std::function<int()>;

// The calendar year of the local clock.
int localCalendarYear();

class YearComboBox : public QComboBox {
    Q_OBJECT
public:
    // The first year the planning program knows; the list always ends here.
    static constexpr int FirstYear = 2022;
    // How far ahead a school year can be planned.
    static constexpr int YearsAhead = 2;

    // `onClick` receives the new current index. It is connected before the entries are
    // made, so building the box calls it once with 0. `yearSource` tells the current year
    // (tests fix it there).
    explicit YearComboBox(QWidget* parent = nullptr, int width = GLOBALWIDTH,
                          int height = GLOBALHEIGHT, const QFont& font = GLOBALFONT(),
                          Callback onClick = voidFunction,
                          YearSource yearSource = localCalendarYear);

    // Refills the box with the current year + 2 down to 2022 and selects the first entry.
    // A clock before 2020 leaves the box empty.
    void make_options();

    // The year of the current entry; with none current the last year offered (2022);
    // no value when the box offers no year at all.
    std::optional<int> get_option() const;

    // Selects `option` when it is offered; any other year changes nothing.
    void set_options(int option);

    // The years offered, in the order of the entries.
    std::vector<int> years;

private:
    YearSource yearSource;
};

}  // namespace quendix
