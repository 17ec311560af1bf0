// The faces the windows and the protocol are drawn in (Liberation Sans, Serif and Mono, DejaVu
// Sans Mono) go with the program itself, from Debian's font packages: Windows has none of them.
#pragma once

#include <QString>

// Makes them all known to Qt Gui, once the application object exists; true when all were read.
bool RegisterProgramFonts();

// Makes the faces of one family known (once; "Liberation Sans": regular, bold, italic and both),
// when a window first asks for that family: a family nobody draws in costs nothing.
// True when the program has that family and every face of it was read.
bool RegisterProgramFamily(const QString& family);
