#pragma once
// Small toggle button for the grids of weeks and class years.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/standard_button.h>

namespace quendix {

class WeekButton : public StandardButton {
    Q_OBJECT
public:
    // A grid cell of 30 by 30 pixels, as high as the kit's other controls.
    static constexpr int DefaultSide = 30;

    // Starts checkable, unchecked and disabled; its owner enables it. A click flips the
    // checked state before the callbacks run, so they see the new state.
    explicit WeekButton(QWidget* parent = nullptr, std::optional<int> width = DefaultSide,
                        std::optional<int> height = DefaultSide,
                        const QString& label = QStringLiteral("0"), Callback onClick = voidFunction,
                        std::optional<QVariant> onClickArgs = std::nullopt,
                        const QFont& font = GLOBALFONT());

    // 1 when checked, 0 when not.
    int return_value() const;
};

}  // namespace quendix
