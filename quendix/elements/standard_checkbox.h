#pragma once
// Check box in Qt's own look with the kit's font and a click callback.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/callback.h>
#include <quendix/elements/standard_menu_button.h>
#include <quendix/globals/globals.h>

#include <QCheckBox>

namespace quendix {

class StandardCheckbox : public QCheckBox {
    Q_OBJECT
public:
    // `width`, `height` and `menu_entrys` are accepted for the signature it shares with
    // StandardMenuButton but not applied: the box takes the size its layout gives it.
    // `onClick` runs on clicked with the new checked flag.
    explicit StandardCheckbox(QWidget* parent = nullptr, int width = GLOBALWIDTH,
                              int height = GLOBALHEIGHT,
                              const QString& label = QStringLiteral("ist aktiv"),
                              Callback onClick = voidFunction, const QFont& font = GLOBALFONT(),
                              const QList<MenuEntry>& menu_entrys = defaultMenuEntries());
};

}  // namespace quendix
