#pragma once
// Dark multi-line input field with a change callback.

#include <quendix/elements/elements_component.h>

#include <quendix/elements/field_colour.h>
#include <quendix/elements/callback.h>
#include <quendix/elements/display_text.h>
#include <quendix/globals/globals.h>

#include <QTextEdit>

#include <optional>

namespace quendix {

class DefaultTextEdit1 : public QTextEdit {
    Q_OBJECT
public:
    // `width`/`height`: fixed size per dimension; no value or 0 leaves it to the layout.
    // Only with neither given does the field expand.
    // `text` is set as plain or rich text, as Qt recognises it.
    // `onClick` runs without an argument on every change of the content (not for the
    // initial `text`).
    explicit DefaultTextEdit1(QWidget* parent = nullptr, std::optional<int> width = std::nullopt,
                              std::optional<int> height = std::nullopt,
                              const DisplayText& text = QStringLiteral("--"),
                              const QString& bgcolor = fieldBackgroundColour,
                              const QString& txtcolor = GLOBAL_TEXTCOLOR_LIGHT,
                              const QFont& font = GLOBALFONT(), Callback onClick = voidFunction);
};

}  // namespace quendix
