#pragma once
// The kit's ordinary centred label, transparent unless given a background.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/display_text.h>
#include <quendix/globals/globals.h>

#include <QLabel>

#include <optional>

namespace quendix {

class DefaultLabel1 : public QLabel {
    Q_OBJECT
public:
    // `width`/`height`: fixed size per dimension; no value or 0 leaves it to the layout.
    // A colour without value is left out of the style sheet.
    explicit DefaultLabel1(QWidget* parent = nullptr, std::optional<int> width = std::nullopt,
                           std::optional<int> height = std::nullopt,
                           const DisplayText& label = QStringLiteral("Headlabel2"),
                           const std::optional<QString>& bgcolor = std::nullopt,
                           const std::optional<QString>& txtcolor = GLOBAL_TEXTCOLOR,
                           const QFont& font = GLOBALFONT());

    // Appends a colour declaration to `stylesheet` and applies it again. Earlier colours
    // stay in the text; the last declaration wins.
    void change_txtcolor(const QString& txtcolor);

    // The style sheet text applied last; open to users, who may extend it.
    QString stylesheet;
};

}  // namespace quendix
