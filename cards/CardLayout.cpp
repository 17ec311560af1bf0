/*
 * Computes card squares, digit-key choices and dialog positions from the sizes passed in, keeping
 * no state. SlotOfKey calls LayoutCards with the same sizes, so the digits follow the computed
 * squares. Counts other than 2 and 5 give zeroed squares and -1.
 */
#include "cards/CardLayout.h"

#include <Qt>

#include <algorithm>
#include <numeric>

std::array<CardRect, 5> LayoutCards(int count, int cw, int ch, int th)
{
    std::array<CardRect, 5> r{};
    if (count == 2) {
        // The 24 leaves 8 pixels for each of three gaps: a 624 by 441 client with a title of 25
        // gives v = min(300, 400) = 300 and x = 8.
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

int SlotOfKey(int key, int count, int cw, int ch, int th)
{
    if (count == 2)
        return key == Qt::Key_Left ? 0 : key == Qt::Key_Right ? 1 : -1;
    if (count != 5 || key < Qt::Key_1 || key > Qt::Key_5)
        return -1;
    const auto rects = LayoutCards(5, cw, ch, th);
    std::array<int, 5> order;
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return rects[a].top != rects[b].top ? rects[a].top < rects[b].top : rects[a].left < rects[b].left;
    });
    // Sorted by top, the slots run 0, 1, 4, 2, 3, so key 3 gives slot 4.
    return order[key - Qt::Key_1];
}

DialogPlace CentreOver(int mainLeft, int mainTop, int mainWidth, int mainHeight, int width, int height)
{
    return {(mainWidth - width) / 2 + mainLeft, (mainHeight - height) / 2 + mainTop};
}
