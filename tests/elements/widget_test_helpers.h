#pragma once
// Shared checks for the widget tests.

#include <quendix/elements/callback.h>

#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>
#include <QWidget>

#include <QColor>
#include <QDebug>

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

}  // namespace quendix::test
