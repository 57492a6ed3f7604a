/*
 * Converts floating numbers through numberText, and a WholeOrFloat by visiting it, so that the
 * held type picks its own constructor.
 */
#include <quendix/elements/display_text.h>

#include <quendix/text/number_text.h>

namespace quendix {

DisplayText::DisplayText(double number) : m_text(QString::fromStdString(numberText(number)))
{
}

DisplayText::DisplayText(const WholeOrFloat& number)
    : DisplayText(std::visit([](auto value) { return DisplayText(value); }, number))
{
}

}  // namespace quendix
