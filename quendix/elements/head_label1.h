#pragma once
// Right-aligned heading label.

#include <quendix/elements/elements_component.h>

#include <quendix/globals/globals.h>

#include <QLabel>

namespace quendix {

class HeadLabel1 : public QLabel {
    Q_OBJECT
public:
    // `width` and `height` are accepted for a uniform widget signature but not applied:
    // heading labels take the size their layout gives them.
    explicit HeadLabel1(QWidget* parent = nullptr, int width = GLOBALWIDTH,
                        int height = GLOBALHEIGHT,
                        const QString& label = QStringLiteral("Headlabel1"),
                        const QString& bgcolor = GLOBAL_BACKGROUND,
                        const QString& txtcolor = GLOBAL_TEXTCOLOR_HEADER1,
                        const QFont& font = GLOBALFONT_HEADER1());
};

}  // namespace quendix
