/*
 * Sets up a label with text centred in both directions, in the given font and colours.
 */
#include <quendix/elements/head_label2.h>

namespace quendix {

HeadLabel2::HeadLabel2(QWidget* parent, int /*width*/, int /*height*/, const QString& label,
                       const QString& bgcolor, const QString& txtcolor, const QFont& font)
    : QLabel(parent)
{
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    setText(label);
    setFont(font);
    // txtcolor comes first here although bgcolor precedes it in the parameter list.
    setStyleSheet(QStringLiteral("color: %1; background-color: %2;").arg(txtcolor, bgcolor));
}

}  // namespace quendix
