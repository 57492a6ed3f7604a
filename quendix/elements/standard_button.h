#pragma once
// The kit's styled push button with click callbacks.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/callback.h>
#include <quendix/globals/globals.h>

#include <QPushButton>

#include <optional>

namespace quendix {

class StandardButton : public QPushButton {
    Q_OBJECT
public:
    // `width`/`height`: fixed size per dimension; no value or 0 leaves it to the layout.
    // `onClick` runs on every click: with `onClickArgs` when given, otherwise with the
    // checked flag of the button.
    explicit StandardButton(QWidget* parent = nullptr, std::optional<int> width = std::nullopt,
                            std::optional<int> height = GLOBALHEIGHT,
                            const QString& label = QStringLiteral("new button"),
                            Callback onClick = voidFunction,
                            std::optional<QVariant> onClickArgs = std::nullopt,
                            const QFont& font = GLOBALFONT());

    // Connects one more click callback, called the same way as the constructor's. Earlier
    // callbacks stay; a click runs all of them in the order they were connected.
    void update_connect(Callback onClick = voidFunction,
                        std::optional<QVariant> onClickArgs = std::nullopt);
};

}  // namespace quendix
