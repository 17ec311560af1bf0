/*
 * Lays out the shuffled pairs of the eight-colour section and turns the answers into a ranking.
 * BuildPairs comes first; CheckEightColors expects the wins and chosen sides to be filled in
 * since, sorts the scores by wins and lets ResolveTie settle tied neighbours by the side recorded
 * in Pairs. From that sort on, an index into Scores is a rank and no longer a colour number.
 */
#include "scoring/Lusher.h"

#include <utility>

namespace {

// x ranks below y when it has fewer wins.
bool Below(const TColorScore& x, const TColorScore& y) { return x.wins < y.wins; }

// One segment of n records from position p. The scan gathers the records that tie with
// the pivot behind it and moves them to the middle afterwards; the order it leaves among
// equal wins is the ranking's tie order, so every exchange below matters.
void SortSegment(TColorScore* a, int p, int n)
{
    if (n <= 2) {
        if (n == 2 && Below(a[p], a[p + 1]))
            std::swap(a[p], a[p + 1]);
        return;
    }
    // Leaves the median in a[p], the most wins in a[m] and the fewest in a[r]. Wins 2, 7, 5 become
    // 5, 7, 2, and for n = 3 one more exchange gives 7, 5, 2.
    const int m = p + n / 2;
    int r = p + n - 1;
    if (Below(a[m], a[r]))
        std::swap(a[m], a[r]);
    if (Below(a[m], a[p]))
        std::swap(a[m], a[p]);
    else if (Below(a[p], a[r]))
        std::swap(a[p], a[r]);
    if (n == 3) {
        std::swap(a[p], a[m]);
        return;
    }

    const TColorScore& pivot = a[p];
    int e = p + 1; // end of the block that ties with the pivot
    int l = p + 1;
    for (;;) {
        // Left scan.
        if (!Below(a[l], pivot)) {
            if (a[l].wins == pivot.wins) {
                std::swap(a[l], a[e]);
                ++e;
            }
            if (l >= r)
                break;
            ++l;
            continue;
        }
        // Right scan.
        while (l < r) {
            if (Below(a[r], pivot)) {
                --r;
            } else {
                std::swap(a[l], a[r]);
                // A record with more wins than the pivot is in its place, so both ends move on; a
                // tie keeps l where it is, for the left scan to gather into the block.
                if (a[l].wins > pivot.wins) {
                    ++l;
                    --r;
                }
                break;
            }
        }
        if (l >= r)
            break;
    }
    if (!Below(a[l], pivot))
        ++l;
    for (int t = l - 1, q = p; q < e && t >= e; ++q, --t)
        std::swap(a[q], a[t]);

    // The l - e records with more wins now start at p, those with fewer at l. The ties between
    // them, pivot included, are in neither part, so the recursion shrinks and ends.
    SortSegment(a, p, l - e);
    SortSegment(a, l, p + n - l);
}

} // namespace

void ClearTallies(TTestResults& results)
{
    for (int& c : results.ColorRank)
        c = 0;
    for (int& g : results.GreyOrder)
        g = 0;
    for (auto& row : results.FourTally)
        for (int& t : row)
            t = 0;
}

void SeedRandom(RandomState& state, std::uint32_t seed)
{
    state = static_cast<std::uint32_t>(seed * 22695477u + 1u);
}

std::int32_t NextRandom(RandomState& state)
{
    constexpr std::uint64_t Multiplier = (std::uint64_t{0x15A} << 32) | 0x4E35;
    state = state * Multiplier + 1;
    // Takes bits 32 to 62, so the result is never negative and BuildPairs can use it % 28 as an
    // index. Seed 0 gives state 1, whose first result is 346, and 346 % 28 is 10.
    return static_cast<std::int32_t>((state >> 32) & 0x7FFFFFFF);
}

void BuildPairs(TTestResults& results, std::uint32_t calendarSeconds)
{
    TPairItem* pairs = results.Pairs;
    int k = 0;
    for (int i = 1; i < 8; ++i)
        for (int j = 0; j < i; ++j, ++k) {
            pairs[k].first = i;
            pairs[k].second = j;
        }
    RandomState random;
    SeedRandom(random, calendarSeconds);
    for (int round = 0; round < 1000; ++round) {
        const int a = NextRandom(random) % 28;
        const int b = NextRandom(random) % 28;
        // Crosswise, so each place gets the other's pair reversed: (2,0) and (5,3) become (3,5)
        // and (0,2). With a equal to b the two swaps cancel out.
        std::swap(pairs[a].second, pairs[b].first);
        std::swap(pairs[a].first, pairs[b].second);
        const int c = NextRandom(random) % 28;
        std::swap(pairs[c].first, pairs[c].second);
    }
    for (int c = 0; c < 8; ++c)
        results.Scores[c] = {c, 0};
}

void RankSort(TColorScore* scores, int count)
{
    SortSegment(scores, 0, count);
}

bool ResolveTie(TTestResults& results, int i, int j)
{
    TColorScore* s = results.Scores;
    if (s[i].wins != s[j].wins)
        return false;
    for (const TPairItem& pair : results.Pairs) {
        const bool match = (pair.first == s[i].colour && pair.second == s[j].colour)
                           || (pair.first == s[j].colour && pair.second == s[i].colour);
        if (!match)
            continue;
        const int winner = pair.side == 0 ? pair.first : pair.second;
        TColorScore& won = winner == s[i].colour ? s[i] : s[j];
        TColorScore& lost = winner == s[i].colour ? s[j] : s[i];
        // One win moves over, so the total stays the same: 4 and 4 become 5 and 3.
        ++won.wins;
        --lost.wins;
        if (s[i].wins < s[j].wins)
            std::swap(s[i], s[j]);
        break;
    }
    return true;
}

bool CheckEightColors(TTestResults& results)
{
    RankSort(results.Scores, 8);
    int ties = 0;
    // Only places 0-1, 2-3, 4-5 and 6-7 are compared, so three equal scores count as one tie.
    for (int i = 0; i < 8; i += 2)
        if (ResolveTie(results, i, i + 1))
            ++ties;
    return ties >= 2;
}

bool IsStrictOrder(const int tally[4])
{
    for (int i = 1; i < 4; ++i)
        for (int j = 0; j < i; ++j)
            if (tally[i] == tally[j])
                return false;
    return true;
}
