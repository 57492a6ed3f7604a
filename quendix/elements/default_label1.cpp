/*
 * Sets up a centred label whose look comes from one accumulated style string, which later colour
 * changes extend and apply again.
 */
#include <quendix/elements/default_label1.h>

namespace quendix {

DefaultLabel1::DefaultLabel1(QWidget* parent, std::optional<int> width, std::optional<int> height,
                             const DisplayText& label, const std::optional<QString>& bgcolor,
                             const std::optional<QString>& txtcolor, const QFont& font)
    : QLabel(parent)
{
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // No value and 0 mean the same: this dimension is left to the layout.
    if (height.value_or(0) != 0)
        setFixedHeight(*height);
    if (width.value_or(0) != 0)
        setFixedWidth(*width);
    setFont(font);
    setText(label.text());

    if (txtcolor)
        stylesheet += QStringLiteral("color: %1;").arg(*txtcolor);
    // Without a colour of its own the label shows whatever lies beneath it.
    stylesheet += bgcolor ? QStringLiteral("background-color: %1;").arg(*bgcolor)
                          : QStringLiteral("background-color:transparent;");
    setStyleSheet(stylesheet);
}

void DefaultLabel1::change_txtcolor(const QString& txtcolor)
{
    // The later of two equal declarations wins, so appending is enough: after "color: red;" an
    // added "color: blue;" shows blue, and the background declared earlier is kept.
    stylesheet += QStringLiteral("color: %1;").arg(txtcolor);
    setStyleSheet(stylesheet);
}

}  // namespace quendix
