// The Russian plural of a noun after a number, the one rule for every count the program
// writes out: "1 тест", "3 теста", "11 тестов", "21 год", "24 года", "112 лет".
#pragma once

#include <QString>

#include <cstdlib>

// The form that goes with n: `one` after 1, 21, 31 … but not 11, 111 …; `few` after 2-4,
// 22-24 … but not 12-14, 112-114 …; `many` after any other number.
inline QString PluralForm(qint64 n, const QString& one, const QString& few, const QString& many)
{
    const qint64 ones = std::llabs(n) % 10, tens = std::llabs(n) % 100;
    if (tens >= 11 && tens <= 14)
        return many;
    return ones == 1 ? one : ones >= 2 && ones <= 4 ? few : many;
}

// The number and the form that goes with it: CountOf(3, "тест", "теста", "тестов") is "3 теста".
inline QString CountOf(qint64 n, const QString& one, const QString& few, const QString& many)
{
    return QStringLiteral("%1 %2").arg(n).arg(PluralForm(n, one, few, many));
}
