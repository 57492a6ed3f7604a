#pragma once
// Log messages: "{0}", "{1}", ... in a German text filled with values.

#include <QString>
#include <QStringView>

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <optional>

namespace quendix {

QString valueText(const QString& value);
QString valueText(const std::optional<QString>& value);  // no value: empty
QString valueText(std::int64_t value);
QString valueText(double value);  // shortest decimal form, as numberText
template <std::integral Integer>
QString valueText(Integer value)
{
    return valueText(static_cast<std::int64_t>(value));
}

// `value` in double quotes, so an empty or blank value still shows; control characters (a
// NUL would cut many logs short) as "\xNN".
QString quotedText(const QString& value);

// Replaces every "{n}" with the n-th value in one pass, so a value that itself holds
// "{1}" stays as it is.
QString fillPlaceholders(QStringView pattern, std::initializer_list<QString> values);

template <class... Values>
QString messageText(QStringView pattern, const Values&... values)
{
    return fillPlaceholders(pattern, {valueText(values)...});
}

}  // namespace quendix
