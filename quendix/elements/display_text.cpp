#include <quendix/elements/display_text.h>

#include <quendix/text/number_text.h>

namespace quendix {

DisplayText::DisplayText(double number) : m_text(QString::fromStdString(numberText(number)))
{
}

}  // namespace quendix
