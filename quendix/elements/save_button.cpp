/*
 * Lets StandardButton set up text, size and click callback, then gives the button its own colours.
 */
#include <quendix/elements/save_button.h>

namespace quendix {

SaveButton::SaveButton(QWidget* parent, std::optional<int> width, std::optional<int> height,
                       const QString& label, Callback onClick, std::optional<QVariant> onClickArgs,
                       const QFont& font)
    : StandardButton(parent, width, height, label, std::move(onClick), std::move(onClickArgs), font)
{
    // This replaces the sheet set by the base constructor as a whole, so the border and the
    // disabled state are spelled out again. %5 is the last argument, the border colour, although
    // it appears before %3.
    setStyleSheet(QStringLiteral("QPushButton { color: %1; background-color: %2;  "
                                 "border-style:solid; border-width: 1px; border-radius: 2px; "
                                 "border-color: %5;} "
                                 "QPushButton:disabled { color: %3; background-color: %4}")
                      .arg(QStringLiteral("white"), QStringLiteral("green"), DISABLED_COLOR,
                           DISABLED_BACKGROUND, GLOBAL_BORDER_COLOR));
}

}  // namespace quendix
