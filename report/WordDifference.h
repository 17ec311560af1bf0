// Where two texts differ, word by word: what the comparison of two tests marks in the texts
// of a chapter.
#pragma once

#include <QList>
#include <QString>

#include <utility>

// For each text the character ranges (start, length) of the words and signs the other text
// lacks; blanks between two such words are taken in. A word is a run of letters and digits,
// a sign any other character but a blank. A run of fewer than three words in common between
// two differences is marked with them, so that a rewritten passage reads as one block.
struct TextDifference {
    QList<std::pair<int, int>> first;
    QList<std::pair<int, int>> second;
};
TextDifference WordDifference(const QString& first, const QString& second);
