#pragma once
// The planning constants, folder paths and message types of the global settings: the part
// that needs no Qt Gui, so that the data store and the records do without it.

#include <quendix/globals/globals_core_component.h>

#include <QString>

#include <array>

namespace quendix {

inline constexpr std::array<int, 21> WEEKS_HALFYEAR1{5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                     16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
inline constexpr std::array<int, 27> WEEKS_HALFYEAR2{1,  2,  3,  4,  30, 31, 32, 33, 34,
                                                     35, 36, 37, 38, 39, 40, 41, 42, 43,
                                                     44, 45, 46, 47, 48, 49, 50, 51, 52};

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
