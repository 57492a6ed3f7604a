#pragma once
// Readable QString values in gtest failure messages; gtest finds PrintTo next to the type
// (the global namespace).

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
