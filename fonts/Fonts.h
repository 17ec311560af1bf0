// The faces the windows and the protocol are drawn in (Liberation Sans, Serif and Mono, DejaVu
// Sans Mono) go with the program itself, from Debian's font packages: Windows has none of them.
#pragma once

// Makes them known to Qt Gui, once the application object exists; true when all were read.
bool RegisterProgramFonts();
