#include <quendix/elements/decimal_input.h>

#include <quendix/text/number_text.h>

#include <QDoubleValidator>
#include <QLocale>

#include <cmath>

namespace quendix {

QDoubleValidator* makeDecimalValidator(double bottom, double top, int decimals, QObject* parent)
{
    auto* validator = new QDoubleValidator(bottom, top, decimals, parent);
    validator->setNotation(QDoubleValidator::StandardNotation);
    QLocale pointDecimals = QLocale::c();
    pointDecimals.setNumberOptions(QLocale::RejectGroupSeparator);
    validator->setLocale(pointDecimals);
    return validator;
}

std::optional<double> readDecimal(const QString& text)
{
    const auto number = parseNumber(text);
    // "inf" and "nan" read as numbers but can be no hours, factor or share.
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    return number;
}

}  // namespace quendix
