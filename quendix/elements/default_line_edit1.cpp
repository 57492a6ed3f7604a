/*
 * Sizes, fills and styles a single-line field in its constructor, then forwards each later text
 * change to the caller's callback.
 */
#include <quendix/elements/default_line_edit1.h>

namespace quendix {

DefaultLineEdit1::DefaultLineEdit1(QWidget* parent, std::optional<int> width,
                                   std::optional<int> height, const DisplayText& text,
                                   const QString& bgcolor, const QString& txtcolor,
                                   const QFont& font, Callback onClick,
                                   std::optional<QVariant> onClickArgs)
    : QLineEdit(parent)
{
    if (height.value_or(0) != 0)
        setFixedHeight(*height);
    // A width of 40 fixes the field at 40 pixels and leaves the size policy alone; 0 counts as
    // missing and takes the expanding branch.
    if (width.value_or(0) != 0)
        setFixedWidth(*width);
    else
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFont(font);
    setText(text.text());
    // All three colours go into one arg() call, so a percent sign inside one of them is not taken
    // for a further placeholder.
    setStyleSheet(QStringLiteral("QLineEdit {color: %1; background-color: %2; "
                                 "border-style:solid; border-width: 1px; border-color: %3; "
                                 "border-radius: 2px;}")
                      .arg(txtcolor, bgcolor, GLOBAL_BORDER_COLOR));

    // Connected only now, so the initial text above runs no callback.
    connect(
        this, &QLineEdit::textChanged, this,
        [onClick = detail::orVoid(std::move(onClick)), onClickArgs = std::move(onClickArgs)](
            const QString& newText) { onClick(onClickArgs ? *onClickArgs : QVariant(newText)); });
}

}  // namespace quendix
