#pragma once
// Decimal number fields: validators and reading back what the user typed.

#include <QString>

#include <optional>

class QDoubleValidator;
class QObject;

namespace quendix {

// A QDoubleValidator in standard notation with a point as the decimal separator, whatever
// the system locale: the fields are read back with a point, so a locale with a decimal
// comma must not make the validator demand one.
QDoubleValidator* makeDecimalValidator(double bottom, double top, int decimals, QObject* parent);

// The finite number in `text`; no value for empty text, "--", a lone point and the like.
std::optional<double> readDecimal(const QString& text);

}  // namespace quendix
