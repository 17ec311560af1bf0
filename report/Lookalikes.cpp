/*
 * Works word by word on a copy of the text: a first pass over a run of letters decides whether its
 * Latin letters may be swapped, and a second pass swaps them. Each swap puts one UTF-16 unit in
 * place of one other, so the length and the positions found by the first pass still hold during
 * the second.
 */
#include "report/Lookalikes.h"

namespace {

// The Cyrillic letter a Latin letter looks like, or 0 when it looks like none.
char16_t CyrillicTwin(char16_t c)
{
    switch (c) {
    case u'a': return u'а';
    case u'c': return u'с';
    case u'e': return u'е';
    case u'o': return u'о';
    case u'p': return u'р';
    case u'x': return u'х';
    case u'y': return u'у';
    case u'A': return u'А';
    case u'B': return u'В';
    case u'C': return u'С';
    case u'E': return u'Е';
    case u'H': return u'Н';
    case u'K': return u'К';
    case u'M': return u'М';
    case u'O': return u'О';
    case u'P': return u'Р';
    case u'T': return u'Т';
    case u'X': return u'Х';
    default: return 0;
    }
}

bool IsCyrillic(char16_t c) { return c >= 0x0400 && c <= 0x04FF; }

} // namespace

QString ReadableCyrillic(const QString& text)
{
    QString out = text;
    const qsizetype size = out.size();
    qsizetype start = 0;
    while (start < size) {
        if (!out[start].isLetter()) {
            ++start;
            continue;
        }
        qsizetype end = start;
        bool cyrillic = false;
        bool onlyTwins = true; // every letter that is not Cyrillic has a Cyrillic twin
        for (; end < size && out[end].isLetter(); ++end) {
            const char16_t c = out[end].unicode();
            if (IsCyrillic(c))
                cyrillic = true;
            else if (!CyrillicTwin(c))
                onlyTwins = false;
        }
        // "фактоp" passes: five letters are Cyrillic and p has a twin. A Latin word fails on
        // `cyrillic`, even if all its letters have twins. The lookup gives 0 for letters already
        // Cyrillic, so those are kept.
        if (cyrillic && onlyTwins)
            for (qsizetype k = start; k < end; ++k)
                if (const char16_t twin = CyrillicTwin(out[k].unicode()))
                    out[k] = QChar(twin);
        start = end;
    }
    return out;
}
