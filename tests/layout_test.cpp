/*
 * Pins the pixel results of LayoutCards and CentreOver for fixed sizes, where integer rounding
 * decides the last pixel.
 */
#include "cards/CardLayout.h"

#include <gtest/gtest.h>

namespace {

// Only the first count entries of cards are compared; a two-card case leaves the rest zero.
struct LayoutCase {
    int count, width, height;
    std::array<CardRect, 5> cards;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.count << " cards in " << c.width << "x" << c.height << ":";
    for (int k = 0; k < c.count; ++k)
        *os << " (" << c.cards[k].left << "," << c.cards[k].top << " side " << c.cards[k].side << ")";
}

class CardLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CardLayout, PlacesEverySlotOfTheLayout)
{
    const LayoutCase& c = GetParam();
    const auto got = LayoutCards(c.count, c.width, c.height);
    for (int k = 0; k < c.count; ++k)
        EXPECT_EQ(got[k], c.cards[k]) << "slot " << k;
}

// At 1000x400 the spare width 1000 - 2*359 = 282 splits into three gaps of 94. With five cards,
// slot 4 is the middle one.
INSTANTIATE_TEST_SUITE_P(
    ClientSizes, CardLayout,
    ::testing::Values(
        LayoutCase{2, 587, 620, {{{8, 182, 281}, {297, 182, 281}}}},
        LayoutCase{5, 587, 620, {{{8, 100, 185}, {394, 100, 185}, {8, 360, 185}, {394, 360, 185}, {201, 230, 185}}}},
        LayoutCase{2, 564, 392, {{{8, 73, 270}, {286, 73, 270}}}},
        LayoutCase{5, 564, 392, {{{17, 33, 171}, {375, 33, 171}, {17, 212, 171}, {375, 212, 171}, {196, 123, 171}}}},
        LayoutCase{2, 1000, 400, {{{94, 33, 359}, {547, 33, 359}}}}));

TEST(DialogPlacement, CentresOverTheMainWindowsOuterFrame)
{
    EXPECT_EQ(CentreOver(335, 199, 603, 678, 446, 142), (DialogPlace{413, 467}));
    // Half the spare width, 157 / 2, is cut to 78 before it is added: -500 + 78 = -422.
    EXPECT_EQ(CentreOver(-500, -20, 603, 678, 446, 142), (DialogPlace{-422, 248})); // partly off screen too
}

} // namespace
