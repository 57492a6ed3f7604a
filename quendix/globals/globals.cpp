/*
 * Builds two Verdana fonts, 10 point normal and 11 point bold, each once on first call, and
 * returns the same constant object afterwards.
 */
#include <quendix/globals/globals.h>

namespace quendix {

namespace {

QFont makeFont(int pointSize, bool bold)
{
    QFont font(QStringLiteral("verdana"), pointSize);
    font.setBold(bold);
    return font;
}

}  // namespace

const QFont& GLOBALFONT()
{
    static const QFont font = makeFont(10, false);
    return font;
}

const QFont& GLOBALFONT_HEADER1()
{
    static const QFont font = makeFont(11, true);
    return font;
}

}  // namespace quendix
