/*
 * Sets up a fixed-size push button and fills its drop-down menu from a list of entries. The
 * constructor stores the list in the member and then calls make_menu, which reads that member.
 * Texts and actions are taken over when the menu is built, so a later change to menu_entrys shows
 * up after the next make_menu call.
 */
#include <quendix/elements/standard_menu_button.h>

#include <QMenu>

namespace quendix {

QList<MenuEntry> defaultMenuEntries()
{
    return {MenuEntry{QStringLiteral("Eintrag1"), voidFunction}};
}

StandardMenuButton::StandardMenuButton(QWidget* parent, int width, int height, const QString& label,
                                       Callback onClick, const QFont& font,
                                       QList<MenuEntry> menu_entrys)
    : QPushButton(parent), menu_entrys(std::move(menu_entrys))
{
    setText(label);
    setFont(font);
    setFixedHeight(height);
    setFixedWidth(width);
    setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background-color: %2;} "
                       "QPushButton:disabled { color: %3; background-color: %4}")
            .arg(STANDARD_COLOR, STANDARD_BACKGROUND, DISABLED_COLOR, DISABLED_BACKGROUND));
    connect(this, &QPushButton::clicked, this,
            [onClick = detail::orVoid(std::move(onClick))](bool checked) {
                onClick(QVariant(checked));
            });
    make_menu();
}

void StandardMenuButton::make_menu()
{
    // Read before setMenu below, after which menu() returns the new menu and the old one could no
    // longer be found.
    QMenu* const previous = QPushButton::menu();
    auto* const built = new QMenu(this);
    for (const MenuEntry& entry : menu_entrys) {
        // The new menu is the connection's context object, so the handlers go away together with
        // the menu they belong to.
        built->addAction(entry.text, built,
                         [action = detail::orVoid(entry.action)] { action(QVariant()); });
    }
    setMenu(built);
    // Deferred: make_menu may run from an action of the menu it replaces. A menu that the
    // user set through setMenu is not ours to delete.
    if (previous && previous->parent() == this)
        previous->deleteLater();
}

}  // namespace quendix
