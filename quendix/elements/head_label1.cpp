/*
 * Sets up a label with right-aligned, vertically centred text in the given font and colours.
 */
#include <quendix/elements/head_label1.h>

namespace quendix {

HeadLabel1::HeadLabel1(QWidget* parent, int /*width*/, int /*height*/, const QString& label,
                       const QString& bgcolor, const QString& txtcolor, const QFont& font)
    : QLabel(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(label);
    setFont(font);
    // txtcolor fills %1 and bgcolor %2, the reverse of their parameter order.
    setStyleSheet(QStringLiteral("color: %1; background-color: %2;").arg(txtcolor, bgcolor));
}

}  // namespace quendix
