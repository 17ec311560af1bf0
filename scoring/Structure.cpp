#include "scoring/Structure.h"

#include "report/ReportLines.h"
#include "scoring/Lusher.h"

#include <cstdio>
#include <utility>

int ColumnSums[4];
char StructureMarks[4];

namespace {

struct ColumnLimits {
    int plusAbove;
    int minusBelow;
};
constexpr ColumnLimits Limits[4] = {{8, 3}, {8, 3}, {10, 5}, {9, 3}};

int& Cell(int row, int column) { return TestResults.FourTally[BlueRow + row][column]; }

bool IsPlus(char mark) { return mark == '+' || mark == '#'; }
bool IsMinus(char mark) { return mark == '-' || mark == '#'; }

} // namespace

void SumColumns()
{
    for (int k = 0; k < 4; ++k) {
        int zeros = 0, threes = 0, sum = 0;
        for (int row = 0; row < 4; ++row) {
            const int v = Cell(row, k);
            zeros += v == 0;
            threes += v == 3;
            sum += v;
        }
        ColumnSums[k] = sum;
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

void SortColumns()
{
    // Pairwise exchanges of the rows blue-green, green-red, red-yellow, blue-green,
    // green-red, blue-green put each column in descending order from blue to yellow.
    constexpr int Exchanges[6] = {0, 1, 2, 0, 1, 0};
    for (int k = 0; k < 4; ++k) {
        for (int upper : Exchanges)
            if (Cell(upper, k) < Cell(upper + 1, k))
                std::swap(Cell(upper, k), Cell(upper + 1, k));
        const int spread = Cell(0, k) + Cell(1, k) - Cell(2, k) - Cell(3, k);
        if (spread > 3 && StructureMarks[k] != '-' && StructureMarks[k] != '+')
            StructureMarks[k] = '#';
    }
}

void MarkBySums()
{
    for (int k = 0; k < 4; ++k) {
        if (StructureMarks[k] == '#')
            continue;
        if (ColumnSums[k] > Limits[k].plusAbove)
            StructureMarks[k] = '+';
        else if (ColumnSums[k] < Limits[k].minusBelow)
            StructureMarks[k] = '-';
    }
}

void AppendStructureKeys(ReportLines& report)
{
    char key[16];
    for (int a = 0; a < 3; ++a) {
        const char first = StructureMarks[a];
        for (const char sign : {'+', '-'}) {
            if (sign == '+' ? !IsPlus(first) : !IsMinus(first))
                continue;
            for (int b = a + 1; b < 4; ++b)
                if (IsPlus(StructureMarks[b])) {
                    std::snprintf(key, sizeof key, "14|%c%d+%d", sign, a + 1, b + 1);
                    AppendText(report, key);
                }
            for (int b = a + 1; b < 4; ++b)
                if (IsMinus(StructureMarks[b])) {
                    std::snprintf(key, sizeof key, "14|%c%d-%d", sign, a + 1, b + 1);
                    AppendText(report, key);
                }
        }
    }
}

void AnalyseStructure(ReportLines& report)
{
    for (int k = 0; k < 4; ++k) {
        ColumnSums[k] = 0;
        StructureMarks[k] = ' ';
    }
    SumColumns();
    SortColumns();
    MarkBySums();
    AppendStructureKeys(report);
}
