#pragma once
// Diagnostics of the list views and combo boxes. Debug output is off unless a program turns
// it on (QLoggingCategory::setFilterRules, QT_LOGGING_RULES "quendix.elements.debug=true").

#include <QLoggingCategory>

namespace quendix {

Q_DECLARE_LOGGING_CATEGORY(elementsKitLog)

// The debug message of a remove_from_list that removed nothing.
void logFailedRemoval(int index);

}  // namespace quendix
