/*
 * Declares a StandardButton variant that keeps the base constructor's parameter order and changes
 * only the default label, so size, callback and callback argument are passed exactly as they are
 * for the base class.
 */
#pragma once
// StandardButton in white on green, for saving.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/standard_button.h>

namespace quendix {

class SaveButton : public StandardButton {
    Q_OBJECT
public:
    explicit SaveButton(QWidget* parent = nullptr, std::optional<int> width = std::nullopt,
                        std::optional<int> height = GLOBALHEIGHT,
                        const QString& label = QStringLiteral("Speichern"),
                        Callback onClick = voidFunction,
                        std::optional<QVariant> onClickArgs = std::nullopt,
                        const QFont& font = GLOBALFONT());
};

}  // namespace quendix
