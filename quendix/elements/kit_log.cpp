#include <quendix/elements/kit_log.h>

namespace quendix {

// Debug messages stay silent by default: the updater configures no log output, and the
// planning program opts in.
Q_LOGGING_CATEGORY(elementsKitLog, "quendix.elements", QtInfoMsg)

void logFailedRemoval(int index)
{
    qCDebug(elementsKitLog).noquote()
        << QStringLiteral("Failed remove index from list. Index '%1' not working").arg(index);
}

}  // namespace quendix
