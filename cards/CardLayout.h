// Where the cards stand for a given client area: the two-card and five-card layouts.
// Integer arithmetic throughout; every division rounds toward zero.
#pragma once

#include <array>

struct CardRect {
    int left, top, side;
    bool operator==(const CardRect&) const = default;
};

inline constexpr int TitleHeight = 25;

// The rectangles of the first `count` slots (2 or 5); other counts lay out nothing.
std::array<CardRect, 5> LayoutCards(int count, int clientWidth, int clientHeight, int titleHeight = TitleHeight);

// The slot a key chooses while `count` cards are laid out in the client, or -1: with two
// cards Left and Right choose the left and the right card; with five, the digits 1 to 5
// choose the cards in reading order, by top and then by left (the top row, the middle
// card, which stands between the rows, then the bottom row). Keys are Qt::Key values.
int SlotOfKey(int key, int count, int clientWidth, int clientHeight, int titleHeight = TitleHeight);

struct DialogPlace {
    int left, top;
    bool operator==(const DialogPlace&) const = default;
};

// A dialog of the given outer size centred over the main window's outer frame.
DialogPlace CentreOver(int mainLeft, int mainTop, int mainWidth, int mainHeight, int width, int height);
