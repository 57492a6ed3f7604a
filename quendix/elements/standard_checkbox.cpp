/*
 * Passes label and font to a plain QCheckBox and forwards clicked to the caller's callback,
 * wrapped in a QVariant; setChecked from code does not emit clicked, so it runs no callback.
 */
#include <quendix/elements/standard_checkbox.h>

namespace quendix {

StandardCheckbox::StandardCheckbox(QWidget* parent, int /*width*/, int /*height*/,
                                   const QString& label, Callback onClick, const QFont& font,
                                   const QList<MenuEntry>& /*menu_entrys*/)
    : QCheckBox(parent)
{
    setText(label);
    setFont(font);
    connect(this, &QCheckBox::clicked, this,
            [onClick = detail::orVoid(std::move(onClick))](bool checked) {
                onClick(QVariant(checked));
            });
}

}  // namespace quendix
