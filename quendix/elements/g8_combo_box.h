#pragma once
// Chooses the school form: "G9" (option 0) or "G8" (option 1).

#include <quendix/elements/elements_component.h>

#include <quendix/elements/callback.h>
#include <quendix/globals/globals.h>

#include <QComboBox>

namespace quendix {

class G8ComboBox : public QComboBox {
    Q_OBJECT
public:
    // `onClick` receives the new current index; it is connected before the entries are
    // made, so building the box calls it once with 0.
    explicit G8ComboBox(QWidget* parent = nullptr, int width = GLOBALWIDTH,
                        int height = GLOBALHEIGHT, const QFont& font = GLOBALFONT(),
                        Callback onClick = voidFunction);

    // 0 for "G9", 1 for "G8".
    int get_option() const;

    // 0 or 1 selects that entry; any other value is ignored.
    void set_options(int option);
};

}  // namespace quendix
