#pragma once
// Framed group box whose colours cascade to the widgets inside it.

#include <quendix/elements/elements_component.h>

#include <quendix/globals/globals.h>

#include <QGroupBox>

namespace quendix {

class DefaultGroupBox : public QGroupBox {
    Q_OBJECT
public:
    // A group box always belongs to a window, so the parent has no default.
    explicit DefaultGroupBox(QWidget* parent, const QString& titel = QStringLiteral("Header"),
                             const QFont& font = GLOBALFONT(),
                             const QString& bgcolor = GLOBAL_BACKGROUND,
                             const QString& txtcolor = GLOBAL_TEXTCOLOR);
};

}  // namespace quendix
