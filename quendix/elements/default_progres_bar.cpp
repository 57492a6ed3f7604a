/*
 * Passes the parent on to QProgressBar and changes no setting.
 */
#include <quendix/elements/default_progres_bar.h>

namespace quendix {

DefaultProgresBar::DefaultProgresBar(QWidget* parent) : QProgressBar(parent)
{
}

}  // namespace quendix
