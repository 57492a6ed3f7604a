/*
 * Holds the shared defaults that the controls use for their look. Colours meant for style sheets
 * are texts, which the controls insert through QString::arg; the others are QColor values. The
 * QColor values and the sizes are compile-time constants.
 */
#pragma once
// Process-wide look (fonts, colours, sizes) and, through globals_core.h, the planning
// constants; fixed when the module is initialised.

#include <quendix/globals/globals_component.h>

#include <quendix/globals/globals_core.h>

#include <QColor>
#include <QFont>
#include <QString>

#include <array>

namespace quendix {

// Fonts are built on first use, so they exist before (and without) a QGuiApplication.
const QFont& GLOBALFONT();
const QFont& GLOBALFONT_HEADER1();

// Style-sheet colour texts.
inline const QString GLOBAL_BACKGROUND = QStringLiteral("#f2f2f2");
inline const QString GLOBAL_TEXTCOLOR = QStringLiteral("#383838");
inline const QString GLOBAL_TEXTCOLOR_LIGHT = QStringLiteral("#ebebeb");
inline const QString GLOBAL_TEXTCOLOR_HEADER1 = QStringLiteral("#484848");
// Text and background for the :disabled rule of the button style sheets; change the two together
// to keep the label readable.
inline const QString DISABLED_COLOR = QStringLiteral("#919191");
inline const QString DISABLED_BACKGROUND = QStringLiteral("#c1c1c1");
inline const QString STANDARD_COLOR = QStringLiteral("#181818");
inline const QString STANDARD_BACKGROUND = QStringLiteral("#e2e2e2");
// Colour names work as well as #rrggbb texts here, because the text goes into the style sheet
// unchanged.
inline const QString STANDARD_CHECKED_COLOR = QStringLiteral("white");
inline const QString STANDARD_CHECKED_BACKGROUND = QStringLiteral("green");
inline const QString STANDARD_SELECTION_COLOR = QStringLiteral("#7fa6c1");
inline const QString GLOBAL_BORDER_COLOR = QStringLiteral("#888888");

inline constexpr QColor LISTVIEW_CHANGED_COLOR{0, 255, 0};
// Valid indexes are 0 to 8. The outer two brace pairs belong to std::array and the array inside
// it, the innermost to one QColor each.
inline constexpr std::array<QColor, 9> TREEVIEW_COLOR_LIST{{{72, 61, 139},
                                                            {16, 78, 139},
                                                            {0, 0, 205},
                                                            {54, 100, 139},
                                                            {0, 134, 139},
                                                            {139, 69, 19},
                                                            {51, 102, 0},
                                                            {96, 96, 96},
                                                            {24, 24, 24}}};

// Default height and width in pixels; a StandardMenuButton made without sizes is fixed at 150 by
// 30.
inline constexpr int GLOBALHEIGHT = 30;
inline constexpr int GLOBALWIDTH = 150;

}  // namespace quendix
