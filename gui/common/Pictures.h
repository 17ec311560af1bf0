// The application's own pictures, drawn rather than shipped.
#pragma once

#include <QIcon>
#include <QPixmap>

// Four coloured squares in grey frames on black: red, green / blue, yellow.
QPixmap AppIconPixmap(int size = 32);
QIcon AppIcon();

// The 16 x 16 picture of the companion link: coloured patches.
QPixmap CompanionPixmap();
