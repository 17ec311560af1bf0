// The fixed card colours of the test. A colour value is 0x00BBGGRR: red in the lowest
// byte, blue in the third, 0 in the highest; it is a card's fill exactly as stored.
#pragma once

#include <array>
#include <cstdint>

using TColor = std::uint32_t;

// Index 0-4 the grey table, 5-8 blue, 9-12 green, 13-16 red, 17-20 yellow, 21 violet,
// 22 brown. Inside a shade table the index order is not the tally order (see Sequencer).
inline constexpr std::array<TColor, 23> Palette = {
    0x00595959, 0x00484848, 0x00000000, 0x00AEAEAE, 0x00DEDEDE, // greys
    0x0071754C, 0x00550055, 0x00615000, 0x00556100,             // blue table
    0x00008179, 0x00005D44, 0x004C7175, 0x003C6D00,             // green table
    0x000061BA, 0x000061FF, 0x00004085, 0x003C006D,             // red table
    0x0000C6FF, 0x000069DA, 0x00006DBA, 0x00008589,             // yellow table
    0x00652C8D, 0x000065A5,                                     // violet, brown
};

// Palette entry of each colour number: 0 grey, 1 dark blue, 2 blue-green, 3 orange-red,
// 4 yellow, 5 violet, 6 brown, 7 black.
inline constexpr std::array<int, 8> EightColourIndex = {0, 7, 12, 14, 17, 21, 22, 2};

inline constexpr std::array<TColor, 8> EightColours = [] {
    std::array<TColor, 8> colours{};
    for (std::size_t c = 0; c < colours.size(); ++c)
        colours[c] = Palette[EightColourIndex[c]];
    return colours;
}();
