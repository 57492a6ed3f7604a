/*
 * Supplies the callback that does nothing, the default for callers with none.
 */
#include <quendix/elements/callback.h>

namespace quendix {

void voidFunction(const QVariant&)
{
}

}  // namespace quendix
