// The eight colours as people meet them: each number's Russian name, and a card's fill as Qt
// draws it and as the page of the test by link writes it. The protocol, the results
// window's ranking, the register's lists, the dynamics, the comparison, the test's cards
// and the page take their colours and names from here.
#pragma once

#include "cards/Palette.h"

#include <QString>

#include <cstddef>

// The Russian name of colour 0-7, as the protocol and the dynamics print it: "серый",
// "тёмно-синий", "сине-зелёный", "оранжево-красный", "жёлтый", "фиолетовый", "коричневый",
// "чёрный".
inline QString ColourName(int colour)
{
    static const char* const names[8] = {"серый",  "тёмно-синий", "сине-зелёный", "оранжево-красный",
                                         "жёлтый", "фиолетовый",  "коричневый",   "чёрный"};
    return QString::fromUtf8(names[colour]);
}

// A card's fill (0x00BBGGRR) as "#rrggbb", for the page's style.
inline QString CardFillHex(TColor fill)
{
    return QStringLiteral("#%1%2%3")
        .arg(fill & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((fill >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((fill >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

// In the layers that draw (they link Qt Gui, which defines QT_GUI_LIB): a card's fill as
// Qt's colour, and the fill of colour 0-7.
#ifdef QT_GUI_LIB
#include <QColor>

inline QColor CardFill(TColor fill)
{
    return QColor(int(fill & 0xFF), int((fill >> 8) & 0xFF), int((fill >> 16) & 0xFF));
}

inline QColor ColourFill(int colour) { return CardFill(EightColours[std::size_t(colour)]); }
#endif
