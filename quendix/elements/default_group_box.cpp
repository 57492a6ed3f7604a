#include <quendix/elements/default_group_box.h>

namespace quendix {

DefaultGroupBox::DefaultGroupBox(QWidget* parent, const QString& titel, const QFont& font,
                                 const QString& bgcolor, const QString& txtcolor)
    : QGroupBox(parent)
{
    setTitle(titel);
    setFont(font);
    // No selector on purpose: children without their own colours take these.
    setStyleSheet(QStringLiteral("color: %1; background-color: %2;border-style:solid; "
                                 "border-width: 1px; border-color: %3; border-radius: 2px;")
                      .arg(txtcolor, bgcolor, GLOBAL_BORDER_COLOR));
}

}  // namespace quendix
