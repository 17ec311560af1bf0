// The application's own pictures, drawn rather than shipped.
#pragma once

#include "cards/Palette.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>

// A card colour (0x00BBGGRR: red in the lowest byte) as Qt's colour.
inline QColor CardQColor(TColor colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

// Four coloured squares in grey frames on black: red, green / blue, yellow.
QPixmap AppIconPixmap(int size = 32);
QIcon AppIcon();

// The 16 x 16 picture of the companion link: coloured patches.
QPixmap CompanionPixmap();
