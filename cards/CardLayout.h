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

struct DialogPlace {
    int left, top;
    bool operator==(const DialogPlace&) const = default;
};

// A dialog of the given outer size centred over the main window's outer frame.
DialogPlace CentreOver(int mainLeft, int mainTop, int mainWidth, int mainHeight, int width, int height);
