/*
 * Builds the combo box style sheets by putting the shared colours into numbered patterns.
 */
#include <quendix/elements/combo_box_style.h>

#include <quendix/globals/globals.h>

namespace quendix {

namespace {

QString fill(const QString& pattern)
{
    // The numbers follow this argument order, not the order in a pattern: %5 is the border colour
    // although it appears before %3.
    return pattern.arg(STANDARD_COLOR, STANDARD_BACKGROUND, DISABLED_COLOR, DISABLED_BACKGROUND,
                       GLOBAL_BORDER_COLOR);
}

}  // namespace

QString choiceComboBoxStyleSheet()
{
    // The disabled rule replaces only the two colours, so the border of the general rule stays.
    return fill(
        QStringLiteral("QComboBox { color: %1; background-color: %2; "
                       "border-style:solid; border-width: 1px; border-color: %5; "
                       "border-radius: 2px;} "
                       "QComboBox:disabled { color: %3; background-color: %4}"));
}

QString listComboBoxStyleSheet()
{
    return fill(
        QStringLiteral("QComboBox { color: %1; background-color: %2; "
                       "border-style:solid; border-width: 1px; border-color: %5; "
                       "border-radius: 2px; } "
                       "QComboBox:disabled { color: %3; background-color: %4}"));
}

}  // namespace quendix
