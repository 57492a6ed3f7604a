/*
 * Sets up a push button with text, font, optional fixed size and colours for its normal and
 * disabled states. The constructor connects its callback through update_connect, the same path
 * that adds further callbacks later.
 */
#include <quendix/elements/standard_button.h>

namespace quendix {

StandardButton::StandardButton(QWidget* parent, std::optional<int> width, std::optional<int> height,
                               const QString& label, Callback onClick,
                               std::optional<QVariant> onClickArgs, const QFont& font)
    : QPushButton(parent)
{
    setText(label);
    setFont(font);
    // A missing value counts as 0, so *height is read only when it holds a number, and 0 never
    // fixes the button at no height.
    if (height.value_or(0) != 0)
        setFixedHeight(*height);
    if (width.value_or(0) != 0)
        setFixedWidth(*width);
    setStyleSheet(QStringLiteral("QPushButton { color: %1; background-color: %2;  "
                                 "border-style:solid; border-width: 1px; border-color: %5; "
                                 "border-radius: 2px; } "
                                 "QPushButton:disabled { color: %3; background-color: %4}")
                      .arg(STANDARD_COLOR, STANDARD_BACKGROUND, DISABLED_COLOR, DISABLED_BACKGROUND,
                           GLOBAL_BORDER_COLOR));
    update_connect(std::move(onClick), std::move(onClickArgs));
}

void StandardButton::update_connect(Callback onClick, std::optional<QVariant> onClickArgs)
{
    // A given onClickArgs is stored at connect time and sent unchanged on each click. Without it
    // the callback gets the checked flag, which is false for a button that is not checkable.
    connect(this, &QPushButton::clicked, this,
            [onClick = detail::orVoid(std::move(onClick)), onClickArgs = std::move(onClickArgs)](
                bool checked) { onClick(onClickArgs ? *onClickArgs : QVariant(checked)); });
}

}  // namespace quendix
