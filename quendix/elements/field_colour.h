#pragma once
// The dark blue behind the kit's input fields (and the open button), in style-sheet syntax.

#include <quendix/elements/elements_component.h>

#include <QString>

namespace quendix {

inline const QString fieldBackgroundColour = QStringLiteral("#1c3670");

}  // namespace quendix
