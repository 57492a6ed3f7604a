#pragma once
// Push button that opens a drop-down menu of entries.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/callback.h>
#include <quendix/globals/globals.h>

#include <QList>
#include <QPushButton>

namespace quendix {

// The one entry "Eintrag1" that does nothing: the default entry list of the kit.
QList<MenuEntry> defaultMenuEntries();

class StandardMenuButton : public QPushButton {
    Q_OBJECT
public:
    // Always fixed to `width` by `height`. `onClick` runs on clicked with the checked flag.
    // The menu (QPushButton::menu()) is built from `menu_entrys` and owned by the button.
    explicit StandardMenuButton(QWidget* parent = nullptr, int width = GLOBALWIDTH,
                                int height = GLOBALHEIGHT,
                                const QString& label = QStringLiteral("new button"),
                                Callback onClick = voidFunction, const QFont& font = GLOBALFONT(),
                                QList<MenuEntry> menu_entrys = defaultMenuEntries());

    // Builds a new menu from `menu_entrys`, in list order, in place of the earlier one.
    void make_menu();

    QList<MenuEntry> menu_entrys;
};

}  // namespace quendix
