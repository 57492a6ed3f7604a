/*
 * Builds message texts: the valueText overloads turn single values into QStrings, and
 * fillPlaceholders copies a pattern while setting such texts in place of its numbered braces.
 */
#include <quendix/db/message_text.h>

#include <quendix/text/number_text.h>

namespace quendix {

QString valueText(const QString& value)
{
    return value;
}

QString valueText(const std::optional<QString>& value)
{
    return value.value_or(QString());
}

QString valueText(std::int64_t value)
{
    return QString::number(value);
}

QString valueText(double value)
{
    return QString::fromStdString(numberText(value));
}

QString quotedText(const QString& value)
{
    QString text(QLatin1Char('"'));
    for (const QChar c : value) {
        // DEL (0x7F) lies outside the low range, hence its own test; a tab comes out as "\x09",
        // padded to two digits.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return text + QLatin1Char('"');
}

QString fillPlaceholders(QStringView pattern, std::initializer_list<QString> values)
{
    QString text;
    text.reserve(pattern.size() + 16);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'{') {
            // No closing brace gives -1, which the test below turns into no index. With two values
            // "{1}" is filled, while "{2}", "{}" and "{x}" are copied as they stand.
            const qsizetype close = pattern.indexOf(u'}', i + 1);
            bool isIndex = false;
            const uint index = close > i ? pattern.mid(i + 1, close - i - 1).toUInt(&isIndex) : 0;
            if (isIndex && index < values.size()) {
                text += values.begin()[index];
                i = close;
                continue;
            }
        }
        text += pattern[i];
    }
    return text;
}

}  // namespace quendix
