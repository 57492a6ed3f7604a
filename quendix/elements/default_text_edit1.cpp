/*
 * Sizes, fills and styles a multi-line field, then reports later content changes to the caller's
 * callback, which gets an empty value and must read the text itself.
 */
#include <quendix/elements/default_text_edit1.h>

namespace quendix {

DefaultTextEdit1::DefaultTextEdit1(QWidget* parent, std::optional<int> width,
                                   std::optional<int> height, const DisplayText& text,
                                   const QString& bgcolor, const QString& txtcolor,
                                   const QFont& font, Callback onClick)
    : QTextEdit(parent)
{
    // Both tests are kept because the expanding policy depends on the pair: a height of 80 without
    // a width fixes the height and leaves the policy unchanged, while 0 for both expands.
    const bool fixedHeight = height.value_or(0) != 0;
    const bool fixedWidth = width.value_or(0) != 0;
    if (fixedHeight)
        setFixedHeight(*height);
    if (fixedWidth)
        setFixedWidth(*width);
    if (!fixedHeight && !fixedWidth)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFont(font);
    setText(text.text());
    setStyleSheet(QStringLiteral("QTextEdit { color: %1; background-color: %2; "
                                 "border-style:solid; border-width: 1px; border-color: %3; "
                                 "border-radius: 2px;}")
                      .arg(txtcolor, bgcolor, GLOBAL_BORDER_COLOR));

    // Connected only now, so the initial content above runs no callback.
    connect(this, &QTextEdit::textChanged, this,
            [onClick = detail::orVoid(std::move(onClick))] { onClick(QVariant()); });
}

}  // namespace quendix
