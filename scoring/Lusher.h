// The record of everything a test measures, and the paired-comparison scoring on it.
#pragma once

#include <cstdint>

struct TPairItem {
    int first;  // colour number on the left card
    int second; // colour number on the right card
    int side;   // 0: the left card was chosen, 1: the right one
};

struct TColorScore {
    int colour;
    int wins;
};

struct TTestResults {
    int PairPos;           // pair of the eight-colour section now shown
    int ColorRank[8];      // colour numbers, most preferred first (filled by the composer)
    int GreyOrder[5];      // greys chosen first to fourth, then the one left over
    int FourTally[5][4];   // wins per four-colour section: basic, blue, green, red, yellow
    TPairItem Pairs[28];   // the eight-colour pairs in the order shown
    TColorScore Scores[8]; // by colour number while section 2 runs, ranked afterwards
};

// Rows of FourTally.
enum TallyRow { BasicRow = 0, BlueRow = 1, GreenRow = 2, RedRow = 3, YellowRow = 4 };

// Clears what a new test starts without: the ranking, the greys and the four-colour
// tallies. The pairs and wins are laid out anew when the eight-colour section starts.
void ClearTallies(TTestResults& results);

// The shuffle's generator: a 64-bit linear congruence, as the ranking depends on it.
using RandomState = std::uint64_t;
void SeedRandom(RandomState& state, std::uint32_t seed);
std::int32_t NextRandom(RandomState& state);

// Lays out the 28 pairs in a shuffled order and orientation seeded by the calendar time
// (seconds since 1970) and resets the eight colours' wins.
void BuildPairs(TTestResults& results, std::uint32_t calendarSeconds);

// The quicksort whose order among equal wins is part of the ranking: most wins first.
void RankSort(TColorScore* scores, int count);

// Puts the direct winner of the pair first when positions i < j are tied; true on a tie.
bool ResolveTie(TTestResults& results, int i, int j);

// Ranks the eight colours; true when the answers are contradictory (two or more ties).
bool CheckEightColors(TTestResults& results);

// True when the four tallies of a four-colour section are pairwise different.
bool IsStrictOrder(const int tally[4]);
