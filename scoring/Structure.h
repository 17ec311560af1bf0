// The overall emotional structure: the four shade tables read across, column k being
// the k-th colour of every table, i.e. the quality of basic colour k.
#pragma once

#include <QByteArray>
#include <QList>

struct TTestResults;

// One analysis's marks; every analysis starts them afresh.
struct TStructure {
    int ColumnSums[4] = {};        // sum of a column's tallies, or 0 / 99 when marked by its zeros / threes
    char StructureMarks[4] = {' ', ' ', ' ', ' '}; // ' ' none, '+' preferred, '-' rejected, '#' mixed
};

// Marks the columns of the blue, green, red and yellow rows of the results' FourTally and
// returns every key the marks form, in the order of the report. Sorts each column's values
// in place: the report composer hands it its own copy of the results.
QList<QByteArray> AnalyseStructure(TTestResults& results, TStructure& structure);

void SumColumns(TTestResults& results, TStructure& structure);
void SortColumns(TTestResults& results, TStructure& structure);
void MarkBySums(TStructure& structure);
QList<QByteArray> StructureKeys(const TStructure& structure);
