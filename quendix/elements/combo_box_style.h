#pragma once
// Style sheets of the kit's combo boxes.

#include <QString>

namespace quendix {

// The choice boxes (year, school form, half year).
QString choiceComboBoxStyleSheet();

// DefaultComboBox: the same rules with a blank before the first closing brace.
QString listComboBoxStyleSheet();

}  // namespace quendix
