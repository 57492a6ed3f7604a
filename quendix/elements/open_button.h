/*
 * Declares a StandardButton variant with the same constructor parameters and the same default
 * arguments, label included, so a caller that wants a meaningful caption has to pass one, just as
 * with the base class.
 */
#pragma once
// StandardButton in white on the kit's blue, its action button.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/standard_button.h>

namespace quendix {

class OpenButton : public StandardButton {
    Q_OBJECT
public:
    explicit OpenButton(QWidget* parent = nullptr, std::optional<int> width = std::nullopt,
                        std::optional<int> height = GLOBALHEIGHT,
                        const QString& label = QStringLiteral("new button"),
                        Callback onClick = voidFunction,
                        std::optional<QVariant> onClickArgs = std::nullopt,
                        const QFont& font = GLOBALFONT());
};

}  // namespace quendix
