// The report's fixed lines and many interpretation texts write some Cyrillic letters as the
// Latin letters that look the same ("Ноpм-фактоp", "выбоpу"). The saved .TXT report, the
// command line's report and the screen keep those bytes; documents that people read, search
// and spell-check elsewhere (the UTF-8 text file, the protocols, the clipboard) get the
// Cyrillic letters through this function.
#pragma once

#include <QString>

// The text with every Latin look-alike letter (a c e o p x y A B C E H K M O P T X) that
// stands inside an otherwise Cyrillic word replaced by its Cyrillic letter. A word is a run
// of letters; it is changed only when it holds a Cyrillic letter and every other letter in
// it is a look-alike, so Latin words ("Tintoral", "B" of a key) and mixed words with other
// Latin letters stay as they are.
QString ReadableCyrillic(const QString& text);
