/*
 * Gives a StandardButton a checked state and colours for its normal, checked and disabled looks.
 * The base constructor receives the label, callback and sizes; the body then adds what differs.
 * The style sheet's placeholders are filled by number, not by position, so %7 in the first rule
 * takes the seventh argument, the border colour.
 */
#include <quendix/elements/week_button.h>

namespace quendix {

WeekButton::WeekButton(QWidget* parent, std::optional<int> width, std::optional<int> height,
                       const QString& label, Callback onClick, std::optional<QVariant> onClickArgs,
                       const QFont& font)
    : StandardButton(parent, width, height, label, std::move(onClick), std::move(onClickArgs), font)
{
    // Without this the button could not hold a checked state, and return_value would stay 0.
    setCheckable(true);
    setEnabled(false);
    // The disabled rule stands last, so a checked button that gets disabled shows the
    // disabled colours, not the checked ones.
    setStyleSheet(QStringLiteral("QPushButton { color: %1; background-color: %2; "
                                 "border-style:solid; border-width: 1px; border-radius: 2px; "
                                 "border-color: %7;} "
                                 "QPushButton:checked { color: %3; background-color: %4} "
                                 "QPushButton:disabled { color: %5; background-color: %6}")
                      .arg(STANDARD_COLOR, STANDARD_BACKGROUND, STANDARD_CHECKED_COLOR,
                           STANDARD_CHECKED_BACKGROUND, DISABLED_COLOR, DISABLED_BACKGROUND,
                           GLOBAL_BORDER_COLOR));
}

int WeekButton::return_value() const
{
    return isChecked() ? 1 : 0;
}

}  // namespace quendix
