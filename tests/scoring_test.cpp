/*
 * Checks the scoring code on hand-written records: the ranking sort, the shuffle that lays out the
 * 28 colour pairs, the contradiction check, the clearing of tallies and the strict-order test. The
 * sort cases pin the exact order of equal wins, because the contradiction check compares positions
 * in that order. The contradiction tests call `BuildPairs` first, as it resets the scores, and
 * then write sides and wins by hand before the check ranks them.
 */
#include "scoring/Lusher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// The index in `winsByColour` becomes the colour number, so the returned list tells where each
// record went.
std::vector<int> RankedColours(const std::vector<int>& winsByColour)
{
    std::vector<TColorScore> scores;
    for (int c = 0; c < int(winsByColour.size()); ++c)
        scores.push_back({c, winsByColour[c]});
    RankSort(scores.data(), int(scores.size()));
    std::vector<int> order;
    for (const TColorScore& s : scores)
        order.push_back(s.colour);
    return order;
}

// `wins` is indexed by colour number; `order` holds the colour numbers expected from first place
// to last.
struct RankCase {
    const char* name;
    std::vector<int> wins;
    std::vector<int> order;
};

void PrintTo(const RankCase& c, std::ostream* os)
{
    *os << c.name << ": wins";
    for (int w : c.wins)
        *os << ' ' << w;
    *os << ", order";
    for (int colour : c.order)
        *os << ' ' << colour;
}

class RankSortOrder : public ::testing::TestWithParam<RankCase> {};

TEST_P(RankSortOrder, LeavesTiesInTheQuicksortsOwnOrder)
{
    EXPECT_EQ(RankedColours(GetParam().wins), GetParam().order);
}

// In the low-first alternating case the winners must come out as 3 1 5 7. A stable sort would give
// 1 3 5 7, so replacing the algorithm fails here even though the wins still fall. The lambda
// supplies the test names, which GoogleTest wants unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Vectors, RankSortOrder,
                         ::testing::Values(RankCase{"FallingWithTwoTies", {7, 5, 5, 4, 3, 2, 1, 1}, {0, 1, 2, 3, 4, 5, 6, 7}},
                                           RankCase{"AlternatingHighFirst", {4, 3, 4, 3, 4, 3, 4, 3}, {0, 6, 2, 4, 3, 5, 1, 7}},
                                           RankCase{"AlternatingLowFirst", {3, 4, 3, 4, 3, 4, 3, 4}, {3, 1, 5, 7, 4, 6, 2, 0}},
                                           RankCase{"HighHalfFirst", {4, 4, 4, 4, 3, 3, 3, 3}, {3, 2, 1, 0, 7, 6, 5, 4}},
                                           RankCase{"LowHalfFirst", {3, 3, 3, 3, 4, 4, 4, 4}, {7, 6, 5, 4, 3, 2, 1, 0}},
                                           RankCase{"RisingWithTwoTies", {1, 1, 2, 3, 4, 5, 6, 6}, {6, 7, 5, 4, 3, 2, 0, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RankSort, AlwaysSortsByWinsAndKeepsEveryRecord)
{
    // Every seventh of the 4^8 patterns of 0-3 wins: whatever the tie order, the result
    // is a permutation sorted by falling wins.
    std::vector<int> wins(8);
    // The step of 7 shares no factor with 4, so the lowest digits keep changing. It visits 9363 of
    // the 65536 patterns.
    for (int pattern = 0; pattern < 4 * 4 * 4 * 4 * 4 * 4 * 4 * 4; pattern += 7) {
        int p = pattern;
        for (int& w : wins) {
            // Reads the pattern as base-4 digits, lowest first: pattern 7 gives colour 0 three
            // wins and colour 1 one win.
            w = p % 4;
            p /= 4;
        }
        std::vector<TColorScore> scores;
        for (int c = 0; c < 8; ++c)
            scores.push_back({c, wins[c]});
        RankSort(scores.data(), 8);
        std::set<int> colours;
        for (int i = 0; i < 8; ++i) {
            colours.insert(scores[i].colour);
            // The wins must have travelled with their colour; a swap of one field alone would
            // still look sorted.
            EXPECT_EQ(scores[i].wins, wins[scores[i].colour]);
            if (i > 0) {
                EXPECT_GE(scores[i - 1].wins, scores[i].wins);
            }
        }
        // Eight inserts leave eight members only if no colour was duplicated.
        EXPECT_EQ(colours.size(), 8u);
    }
}

TEST(Random, SeedZeroStartsWith346)
{
    RandomState state;
    SeedRandom(state, 0);
    EXPECT_EQ(NextRandom(state), 346);
}

// Each test has a record of its own.
class Record : public ::testing::Test {
protected:
    // Sets the wins of every colour, in colour order.
    void SetWins(const std::vector<int>& wins)
    {
        // Writes the colour numbers too, which undoes the order an earlier ranking left. The list
        // is indexed without a check, so it needs at least eight entries.
        for (int c = 0; c < 8; ++c)
            TestResults.Scores[c] = {c, wins[c]};
    }

    // Sets the side of the pair of `winner` and `loser` so that `winner` was chosen.
    void SetDirectWinner(int winner, int loser)
    {
        // The shuffle may leave a pair either way round, so both are matched. Side 0 means `first`
        // was chosen: with winner 6 and loser 0, a pair (0, 6) gets side 1 and a pair (6, 0) gets
        // side 0.
        for (TPairItem& p : TestResults.Pairs)
            if ((p.first == winner && p.second == loser) || (p.first == loser && p.second == winner))
                p.side = p.first == winner ? 0 : 1;
    }

    std::vector<int> ScoreOrder() const
    {
        std::vector<int> order;
        for (const TColorScore& s : TestResults.Scores)
            order.push_back(s.colour);
        return order;
    }

    TTestResults TestResults{};
};

TEST_F(Record, BuildPairsSeedZeroGivesTheKnownShuffle)
{
    // Marked beforehand so that the loop below can tell a side left alone from one reset to 0.
    for (TPairItem& p : TestResults.Pairs)
        p.side = 1;
    // A wrong colour and win count, which `BuildPairs` has to replace.
    TestResults.Scores[3] = {5, 9};
    BuildPairs(TestResults, 0);
    const TPairItem* p = TestResults.Pairs;
    const std::vector<std::pair<int, int>> head = {{5, 4}, {2, 4}, {7, 5}, {7, 3}, {7, 4}, {1, 0}};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(std::make_pair(p[i].first, p[i].second), head[i]) << "pair " << i;
    EXPECT_EQ(std::make_pair(p[25].first, p[25].second), std::make_pair(1, 2));
    EXPECT_EQ(std::make_pair(p[26].first, p[26].second), std::make_pair(1, 5));
    EXPECT_EQ(std::make_pair(p[27].first, p[27].second), std::make_pair(2, 0));

    std::set<std::pair<int, int>> unordered;
    for (const TPairItem& item : TestResults.Pairs) {
        EXPECT_EQ(item.side, 1) << "the shuffle moves no side";
        // Stored with the smaller colour first, so (2, 4) and (4, 2) would collide. 28 distinct
        // entries are then the full 8 * 7 / 2.
        unordered.insert({std::min(item.first, item.second), std::max(item.first, item.second)});
        EXPECT_NE(item.first, item.second);
    }
    EXPECT_EQ(unordered.size(), 28u);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(TestResults.Scores[c].colour, c);
        EXPECT_EQ(TestResults.Scores[c].wins, 0);
    }
}

TEST_F(Record, CheckEightColorsFindsNoContradictionInStrictWins)
{
    BuildPairs(TestResults, 1);
    // Written by hand: these wins need not agree with the sides, which still hold their initial 0.
    SetWins({7, 6, 5, 4, 3, 2, 1, 0});
    EXPECT_FALSE(CheckEightColors(TestResults));
    EXPECT_EQ(ScoreOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(Record, CheckEightColorsResolvesOneComparedTieByTheDirectChoice)
{
    for (int winner : {6, 7}) {
        // Lays the record out afresh, as the previous pass left it ranked.
        BuildPairs(TestResults, 2);
        // 13 - winner is the other one of 6 and 7.
        SetDirectWinner(winner, 13 - winner);
        SetWins({7, 5, 5, 4, 3, 2, 1, 1});
        EXPECT_FALSE(CheckEightColors(TestResults)) << "positions 1 and 2 are never compared";
        const std::vector<int> tail = winner == 7 ? std::vector<int>{7, 6} : std::vector<int>{6, 7};
        EXPECT_EQ(ScoreOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5, tail[0], tail[1]}));
    }
}

TEST_F(Record, CheckEightColorsCallsTwoTiesContradictoryAndStillOrdersThemByDirectChoice)
{
    BuildPairs(TestResults, 3);
    // RankSort puts 0 6 | 2 4 | 3 5 | 1 7; let the second of each pair win directly.
    SetDirectWinner(6, 0);
    SetDirectWinner(4, 2);
    SetDirectWinner(5, 3);
    SetDirectWinner(7, 1);
    SetWins({4, 3, 4, 3, 4, 3, 4, 3});
    // The ties fill positions 0-1, 2-3, 4-5 and 6-7, so each is compared and both members of each
    // tie change places.
    EXPECT_TRUE(CheckEightColors(TestResults));
    EXPECT_EQ(ScoreOrder(), (std::vector<int>{6, 0, 4, 2, 5, 3, 7, 1}));
}

TEST_F(Record, ClearTalliesClearsTheTestButNotTheEightColourSection)
{
    BuildPairs(TestResults, 4);
    // Non-zero marks on both sides of the border: position, side and wins must survive, while
    // ranks, greys and four-colour tallies go to 0.
    TestResults.PairPos = 17;
    TestResults.Pairs[3].side = 1;
    TestResults.Scores[2].wins = 5;
    for (int& v : TestResults.ColorRank)
        v = 3;
    TestResults.GreyOrder[2] = 4;
    TestResults.FourTally[4][3] = 2;
    const TTestResults before = TestResults;
    ClearTallies(TestResults);
    EXPECT_EQ(TestResults.PairPos, 17);
    EXPECT_EQ(TestResults.Pairs[3].side, 1);
    EXPECT_EQ(TestResults.Scores[2].wins, before.Scores[2].wins);
    for (int v : TestResults.ColorRank)
        EXPECT_EQ(v, 0);
    for (int v : TestResults.GreyOrder)
        EXPECT_EQ(v, 0);
    for (const auto& row : TestResults.FourTally)
        for (int v : row)
            EXPECT_EQ(v, 0);
}

TEST(IsStrictOrder, WantsFourDifferentTallies)
{
    const int strict[4] = {3, 1, 2, 0};
    // Of these only {2, 2, 1, 1} can come from six answers: two colours cannot both win all three
    // of their pairs, and 3 + 2 + 1 + 1 makes seven wins. The function sees bare numbers and
    // judges whether they differ.
    const int cases[][4] = {{2, 2, 1, 1}, {0, 0, 3, 3}, {3, 2, 1, 1}};
    EXPECT_TRUE(IsStrictOrder(strict));
    for (const auto& c : cases)
        EXPECT_FALSE(IsStrictOrder(c));
}

} // namespace
