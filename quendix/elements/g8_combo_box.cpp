/*
 * Offers two fixed entries whose index is the option value, so the order of the addItem calls
 * decides what get_option returns and set_options selects.
 */
#include <quendix/elements/g8_combo_box.h>

#include <quendix/elements/combo_box_style.h>

namespace quendix {

G8ComboBox::G8ComboBox(QWidget* parent, int width, int height, const QFont& font, Callback onClick)
    : QComboBox(parent)
{
    setFont(font);
    connect(this, &QComboBox::currentIndexChanged, this,
            [onClick = detail::orVoid(std::move(onClick))](int index) { onClick(index); });
    addItem(QStringLiteral("G9"));
    addItem(QStringLiteral("G8"));
    setStyleSheet(choiceComboBoxStyleSheet());
    setFixedWidth(width);
    setFixedHeight(height);
}

int G8ComboBox::get_option() const
{
    return currentIndex();
}

void G8ComboBox::set_options(int option)
{
    // The check also stops -1, which setCurrentIndex would take as a request to clear the
    // selection.
    if (option == 0 || option == 1)
        setCurrentIndex(option);
}

}  // namespace quendix
