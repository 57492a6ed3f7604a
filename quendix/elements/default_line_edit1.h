#pragma once
// Dark single-line input field with a change callback.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/field_colour.h>
#include <quendix/elements/callback.h>
#include <quendix/elements/display_text.h>
#include <quendix/globals/globals.h>

#include <QLineEdit>

#include <optional>

namespace quendix {

class DefaultLineEdit1 : public QLineEdit {
    Q_OBJECT
public:
    // `width`/`height`: fixed size per dimension; no value or 0 leaves it to the layout,
    // and without a width the field expands both ways.
    // `onClick` runs on every change of the text, typed or set by the program (not for the
    // initial `text`): with `onClickArgs` when given, otherwise with the new text.
    explicit DefaultLineEdit1(QWidget* parent = nullptr, std::optional<int> width = std::nullopt,
                              std::optional<int> height = GLOBALHEIGHT,
                              const DisplayText& text = QStringLiteral("--"),
                              const QString& bgcolor = fieldBackgroundColour,
                              const QString& txtcolor = GLOBAL_TEXTCOLOR_LIGHT,
                              const QFont& font = GLOBALFONT(), Callback onClick = voidFunction,
                              std::optional<QVariant> onClickArgs = std::nullopt);
};

}  // namespace quendix
