/*
 * Offers two entries labelled from 1 while the option is their index from 0, so choosing "2" makes
 * get_option return 1 and passes 1 to the callback.
 */
#include <quendix/elements/half_year_combo_box.h>

#include <quendix/elements/combo_box_style.h>

namespace quendix {

HalfYearComboBox::HalfYearComboBox(QWidget* parent, int width, int height, const QFont& font,
                                   Callback onClick)
    : QComboBox(parent)
{
    setFont(font);
    connect(this, &QComboBox::currentIndexChanged, this,
            [onClick = detail::orVoid(std::move(onClick))](int index) { onClick(index); });
    setFixedWidth(width);
    setFixedHeight(height);
    setStyleSheet(choiceComboBoxStyleSheet());
    addItem(QStringLiteral("1"));
    addItem(QStringLiteral("2"));
}

int HalfYearComboBox::get_option() const
{
    return currentIndex();
}

void HalfYearComboBox::set_options(int option)
{
    // Selecting the entry that is already current emits no currentIndexChanged, so the callback
    // stays quiet then.
    if (option == 0 || option == 1)
        setCurrentIndex(option);
}

}  // namespace quendix
