#pragma once
// Process-wide look and planning constants, fixed when the module is initialised.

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
inline const QString DISABLED_COLOR = QStringLiteral("#919191");
inline const QString DISABLED_BACKGROUND = QStringLiteral("#c1c1c1");
inline const QString STANDARD_COLOR = QStringLiteral("#181818");
inline const QString STANDARD_BACKGROUND = QStringLiteral("#e2e2e2");
inline const QString STANDARD_CHECKED_COLOR = QStringLiteral("white");
inline const QString STANDARD_CHECKED_BACKGROUND = QStringLiteral("green");
inline const QString STANDARD_SELECTION_COLOR = QStringLiteral("#7fa6c1");
inline const QString GLOBAL_BORDER_COLOR = QStringLiteral("#888888");

inline constexpr QColor LISTVIEW_CHANGED_COLOR{0, 255, 0};
inline constexpr std::array<QColor, 9> TREEVIEW_COLOR_LIST{{
    {72, 61, 139}, {16, 78, 139}, {0, 0, 205}, {54, 100, 139}, {0, 134, 139},
    {139, 69, 19}, {51, 102, 0}, {96, 96, 96}, {24, 24, 24}}};

inline constexpr int GLOBALHEIGHT = 30;
inline constexpr int GLOBALWIDTH = 150;

inline constexpr std::array<int, 21> WEEKS_HALFYEAR1{
    5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
inline constexpr std::array<int, 27> WEEKS_HALFYEAR2{
    1, 2, 3, 4, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
    40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52};

// Weekly hours of a full workload (100 percent).
inline constexpr double GLOBAL_HUNDRED_PERCENT = 46.57;
inline constexpr double GLOBAL_A1 = 1.8;
inline constexpr double GLOBAL_A2 = 2.0;

// The working directory as the operating system reports it at initialisation
// (native separators), followed by "/res/" and "/pdf/".
const QString& GLOBAL_PATH();
const QString& GLOBAL_PDF_PATH();

// Message types: the third argument of every message to a data-store log sink.
enum class LOGGING_TYPES { INFO = 0, ERROR = 1, DEBUG = 2 };

// Log levels; nothing in the package reads them.
enum class LOGGING_SETTINGS { DEBUG = 10, INFO = 20 };

}  // namespace quendix
