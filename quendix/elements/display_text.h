#pragma once
// The text form of a value shown by a label or an edit field.

#include <quendix/elements/elements_component.h>

#include <quendix/text/number_text.h>

#include <QString>

#include <concepts>

namespace quendix {

// Texts pass through unchanged; whole numbers are written in decimal digits (7 -> "7");
// floating numbers as the shortest decimal that reads back as the same value, with at
// least one decimal (2.0, 2.5). Implicit, so that a widget argument takes any of these.
class DisplayText {
public:
    DisplayText(const QString& text) : m_text(text) {}
    DisplayText(const char* text) : m_text(QString::fromUtf8(text)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) DisplayText(T number)
        : m_text(QString::number(number))
    {
    }
    DisplayText(double number);
    DisplayText(const WholeOrFloat& number);

    const QString& text() const { return m_text; }

private:
    QString m_text;
};

}  // namespace quendix
