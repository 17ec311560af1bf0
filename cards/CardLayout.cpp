#include "cards/CardLayout.h"

#include <algorithm>

std::array<CardRect, 5> LayoutCards(int count, int cw, int ch, int th)
{
    std::array<CardRect, 5> r{};
    if (count == 2) {
        const int v = std::min((cw - 24) / 2, ch - th - 16);
        const int x = (cw - 2 * v) / 3;
        const int y = (ch - th - v) / 2;
        r[0] = {x, th + y, v};
        r[1] = {v + 2 * x, th + y, v};
    } else if (count == 5) {
        // Three columns 8 pixels apart, centred as a block: two cards left, two right,
        // one in the middle column between the rows.
        const int v = std::min((cw - 32) / 3, (ch - th - 24) / 2);
        const int x = (cw - 3 * v - 16) / 2;
        const int g = (ch - th - 2 * v) / 3;
        const int c = (ch - th - v) / 2 + th;
        r[0] = {x, th + g, v};
        r[1] = {2 * v + x + 16, th + g, v};
        r[2] = {x, th + 2 * g + v, v};
        r[3] = {2 * v + x + 16, th + 2 * g + v, v};
        r[4] = {v + x + 8, c, v};
    }
    return r;
}

DialogPlace CentreOver(int mainLeft, int mainTop, int mainWidth, int mainHeight, int width, int height)
{
    return {(mainWidth - width) / 2 + mainLeft, (mainHeight - height) / 2 + mainTop};
}
