/*
 * Declares a StandardButton variant whose constructor takes the same parameters in the same order
 * and differs in its defaults only by the label, so either class can be built with the same
 * arguments.
 */
#pragma once
// StandardButton in white on red, for deletions.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/standard_button.h>

namespace quendix {

class DeleteButton : public StandardButton {
    Q_OBJECT
public:
    explicit DeleteButton(QWidget* parent = nullptr, std::optional<int> width = std::nullopt,
                          std::optional<int> height = GLOBALHEIGHT,
                          const QString& label = QStringLiteral("Löschen"),
                          Callback onClick = voidFunction,
                          std::optional<QVariant> onClickArgs = std::nullopt,
                          const QFont& font = GLOBALFONT());
};

}  // namespace quendix
