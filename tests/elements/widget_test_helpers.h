#pragma once
// Shared checks for the widget tests.

#include <quendix/elements/callback.h>
#include <quendix/globals/globals.h>

#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>
#include <QWidget>

#include <QColor>
#include <QDebug>
#include <QFont>
#include <QImage>
#include <QPalette>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

// Readable failure messages; gtest finds these next to the Qt types (global namespace).
inline void PrintTo(const QVariant& value, std::ostream* out)
{
    QString text;
    QDebug(&text).nospace() << value;
    *out << text.toStdString();
}

inline void PrintTo(const QColor& colour, std::ostream* out)
{
    *out << colour.name(QColor::HexArgb).toStdString();
}

namespace quendix::test {

// Records every call of the callbacks it hands out, with the callback's tag.
class CallRecorder {
public:
    Callback callback(QString tag)
    {
        return [this, tag = std::move(tag)](const QVariant& argument) {
            calls.emplace_back(tag, argument);
        };
    }
    std::vector<std::pair<QString, QVariant>> calls;
};

// Expected size constraint of one dimension: a fixed number of pixels, or no value when the
// layout decides.
inline void expectWidth(const QWidget& widget, std::optional<int> fixed)
{
    if (fixed) {
        EXPECT_EQ(widget.minimumWidth(), *fixed);
        EXPECT_EQ(widget.maximumWidth(), *fixed);
    } else {
        EXPECT_EQ(widget.minimumWidth(), 0);
        EXPECT_EQ(widget.maximumWidth(), QWIDGETSIZE_MAX);
    }
}

inline void expectHeight(const QWidget& widget, std::optional<int> fixed)
{
    if (fixed) {
        EXPECT_EQ(widget.minimumHeight(), *fixed);
        EXPECT_EQ(widget.maximumHeight(), *fixed);
    } else {
        EXPECT_EQ(widget.minimumHeight(), 0);
        EXPECT_EQ(widget.maximumHeight(), QWIDGETSIZE_MAX);
    }
}

// The colour farthest from `background` inside a 2-pixel margin: the text's colour where a
// heavy glyph covers whole pixels.
inline QColor strongestInk(const QImage& image, QColor background)
{
    auto distance = [&](QColor c) {
        return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
               std::abs(c.blue() - background.blue());
    };
    QColor ink = background;
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            if (const QColor c = image.pixelColor(x, y); distance(c) > distance(ink))
                ink = c;
    return ink;
}

// A big bold font, so that some pixels of a glyph carry the pure text colour.
inline QFont heavyFont()
{
    QFont heavy = GLOBALFONT();
    heavy.setPixelSize(26);
    heavy.setBold(true);
    return heavy;
}

// What a widget shows, read from its rendering on a host of a colour that the kit never uses,
// so that a transparent background shows as the host's.
struct ShownColours {
    QColor text;
    QColor background;  // just inside the border, clear of the rounded corners and the text
    QColor bottomEdge;  // the border, where the widget has one
    friend bool operator==(const ShownColours&, const ShownColours&) = default;
    friend void PrintTo(const ShownColours& c, std::ostream* out)
    {
        *out << "{text " << c.text.name().toStdString() << ", background "
             << c.background.name().toStdString() << ", bottom edge "
             << c.bottomEdge.name().toStdString() << "}";
    }
};

inline const QColor hostColour{0xff, 0x00, 0xff};

// The widget, placed on such a host at a fixed size and with the heavy font, as it renders.
inline QImage renderedOnHost(QWidget& host, QWidget& widget)
{
    host.setAutoFillBackground(true);
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, hostColour);
    host.setPalette(palette);
    host.resize(100, 80);
    widget.setFont(heavyFont());
    widget.setFixedSize(60, 44);
    widget.move(10, 10);
    widget.show();
    return host.grab(widget.geometry()).toImage();
}

inline ShownColours shownColours(const QImage& image)
{
    const QColor background = image.pixelColor(3, 3);
    return {strongestInk(image, background), background,
            image.pixelColor(image.width() / 2, image.height() - 1)};
}

}  // namespace quendix::test
