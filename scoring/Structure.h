// The overall emotional structure: the four shade tables read across, column k being
// the k-th colour of every table, i.e. the quality of basic colour k.
#pragma once

class ReportLines;

extern int ColumnSums[4];      // sum of a column's tallies, or 0 / 99 when marked by its zeros / threes
extern char StructureMarks[4]; // ' ' none, '+' preferred, '-' rejected, '#' mixed

// Marks the columns of the blue, green, red and yellow rows of TestResults.FourTally and
// appends the text of every key the marks form. Sorts each column's values in place.
void AnalyseStructure(ReportLines& report);

void SumColumns();
void SortColumns();
void MarkBySums();
void AppendStructureKeys(ReportLines& report);
