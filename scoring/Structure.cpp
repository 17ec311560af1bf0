/*
 * Reduces the blue, green, red and yellow tallies to one mark per column and pairs the marked
 * columns into text keys. AnalyseStructure fixes the order: SumColumns settles columns by their
 * zeros and threes, SortColumns adds '#' only where neither mark stands, and MarkBySums judges the
 * rest by their sums, leaving '#' alone. Sorting rewrites FourTally in the results passed in.
 */
#include "scoring/Structure.h"

#include "scoring/Lusher.h"

#include <cstdio>
#include <utility>

namespace {

struct ColumnLimits {
    int plusAbove;
    int minusBelow;
};
constexpr ColumnLimits Limits[4] = {{8, 3}, {8, 3}, {10, 5}, {9, 3}};

int& Cell(TTestResults& results, int row, int column) { return results.FourTally[BlueRow + row][column]; }

bool IsPlus(char mark) { return mark == '+' || mark == '#'; }
bool IsMinus(char mark) { return mark == '-' || mark == '#'; }

} // namespace

void SumColumns(TTestResults& results, TStructure& structure)
{
    int* ColumnSums = structure.ColumnSums;
    char* StructureMarks = structure.StructureMarks;
    for (int k = 0; k < 4; ++k) {
        int zeros = 0, threes = 0, sum = 0;
        for (int row = 0; row < 4; ++row) {
            const int v = Cell(results, row, k);
            zeros += v == 0;
            threes += v == 3;
            sum += v;
        }
        ColumnSums[k] = sum;
        // The 0 here and the 99 below lie outside every column's limits, so MarkBySums confirms
        // the mark. Tallies 3, 3, 3, 0 sum to 9, which would not exceed the 10 of the third
        // column.
        if (zeros >= 3) {
            ColumnSums[k] = 0;
            StructureMarks[k] = '-';
        }
        if (threes >= 3) {
            ColumnSums[k] = 99;
            StructureMarks[k] = '+';
        }
    }
}

void SortColumns(TTestResults& results, TStructure& structure)
{
    char* StructureMarks = structure.StructureMarks;
    auto cell = [&results](int row, int column) -> int& { return Cell(results, row, column); };
    // Pairwise exchanges of the rows blue-green, green-red, red-yellow, blue-green,
    // green-red, blue-green put each column in descending order from blue to yellow.
    constexpr int Exchanges[6] = {0, 1, 2, 0, 1, 0};
    for (int k = 0; k < 4; ++k) {
        for (int upper : Exchanges)
            if (cell(upper, k) < cell(upper + 1, k))
                std::swap(cell(upper, k), cell(upper + 1, k));
        // The two largest less the two smallest: 3, 3, 1, 0 gives 5 and a '#', while 2, 2, 1, 0
        // gives 3 and none.
        const int spread = cell(0, k) + cell(1, k) - cell(2, k) - cell(3, k);
        if (spread > 3 && StructureMarks[k] != '-' && StructureMarks[k] != '+')
            StructureMarks[k] = '#';
    }
}

void MarkBySums(TStructure& structure)
{
    const int* ColumnSums = structure.ColumnSums;
    char* StructureMarks = structure.StructureMarks;
    for (int k = 0; k < 4; ++k) {
        if (StructureMarks[k] == '#')
            continue;
        // Both limits are exclusive: a sum of 8 in the first column stays unmarked, 9 is a plus.
        if (ColumnSums[k] > Limits[k].plusAbove)
            StructureMarks[k] = '+';
        else if (ColumnSums[k] < Limits[k].minusBelow)
            StructureMarks[k] = '-';
    }
}

QList<QByteArray> StructureKeys(const TStructure& structure)
{
    QList<QByteArray> keys;
    const char* StructureMarks = structure.StructureMarks;
    char key[16];
    for (int a = 0; a < 3; ++a) {
        const char first = StructureMarks[a];
        // A '#' counts on both sides, so it passes both signs here and both inner loops: marks
        // '+', '#', ' ', ' ' give 14|+1+2 and 14|+1-2.
        for (const char sign : {'+', '-'}) {
            if (sign == '+' ? !IsPlus(first) : !IsMinus(first))
                continue;
            for (int b = a + 1; b < 4; ++b)
                if (IsPlus(StructureMarks[b])) {
                    std::snprintf(key, sizeof key, "14|%c%d+%d", sign, a + 1, b + 1);
                    keys.append(key);
                }
            for (int b = a + 1; b < 4; ++b)
                if (IsMinus(StructureMarks[b])) {
                    std::snprintf(key, sizeof key, "14|%c%d-%d", sign, a + 1, b + 1);
                    keys.append(key);
                }
        }
    }
    return keys;
}

QList<QByteArray> AnalyseStructure(TTestResults& results, TStructure& structure)
{
    structure = TStructure{};
    SumColumns(results, structure);
    SortColumns(results, structure);
    MarkBySums(structure);
    return StructureKeys(structure);
}
