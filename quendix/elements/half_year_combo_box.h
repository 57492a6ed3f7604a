#pragma once
// Chooses the half year: "1" (option 0) or "2" (option 1).

#include <quendix/elements/elements_component.h>

#include <quendix/elements/callback.h>
#include <quendix/globals/globals.h>

#include <QComboBox>

namespace quendix {

class HalfYearComboBox : public QComboBox {
    Q_OBJECT
public:
    // Half as wide as the other boxes: it shows one digit.
    static constexpr int DefaultWidth = GLOBALWIDTH / 2;

    // `onClick` receives the new current index; it is connected before the entries are
    // made, so building the box calls it once with 0.
    explicit HalfYearComboBox(QWidget* parent = nullptr, int width = DefaultWidth,
                              int height = GLOBALHEIGHT, const QFont& font = GLOBALFONT(),
                              Callback onClick = voidFunction);

    // 0 for "1", 1 for "2".
    int get_option() const;

    // 0 or 1 selects that entry; any other value is ignored.
    void set_options(int option);
};

}  // namespace quendix
