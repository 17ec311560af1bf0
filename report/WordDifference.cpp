#include "report/WordDifference.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace {

// The words and signs of a text with where each starts and ends.
struct Token {
    int start;
    int end;
    QStringView text;
};

QList<Token> Tokens(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("\\w+|[^\\s\\w]"), QRegularExpression::UseUnicodePropertiesOption);
    QList<Token> tokens;
    for (QRegularExpressionMatchIterator it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        tokens.append({int(match.capturedStart()), int(match.capturedEnd()), match.capturedView()});
    }
    return tokens;
}

// Two texts that differ throughout still share a "и" or a comma here and there; marked on
// either side of such a short run, the run is marked too, so that a changed passage reads as
// one block rather than as scattered words.
void BridgeShortRuns(const QList<Token>& tokens, std::vector<bool>& marked)
{
    static const QRegularExpression letters(QStringLiteral("\\w"), QRegularExpression::UseUnicodePropertiesOption);
    constexpr int ShortRun = 3; // words
    int lastMarked = -1;
    for (int k = 0; k < tokens.size(); ++k) {
        if (!marked[size_t(k)])
            continue;
        if (lastMarked >= 0 && lastMarked < k - 1) {
            int words = 0;
            for (int j = lastMarked + 1; j < k; ++j)
                words += tokens[j].text.contains(letters) ? 1 : 0;
            if (words < ShortRun)
                std::fill(marked.begin() + lastMarked + 1, marked.begin() + k, true);
        }
        lastMarked = k;
    }
}

// Marked tokens as character ranges, neighbours joined across the blanks between them.
QList<std::pair<int, int>> Ranges(const QList<Token>& tokens, const std::vector<bool>& marked)
{
    QList<std::pair<int, int>> ranges;
    int previous = -2;
    for (int k = 0; k < tokens.size(); ++k) {
        if (!marked[size_t(k)])
            continue;
        if (previous == k - 1 && !ranges.isEmpty())
            ranges.last().second = tokens[k].end - ranges.last().first;
        else
            ranges.append({tokens[k].start, tokens[k].end - tokens[k].start});
        previous = k;
    }
    return ranges;
}

} // namespace

TextDifference WordDifference(const QString& first, const QString& second)
{
    const QList<Token> a = Tokens(first), b = Tokens(second);
    const int n = int(a.size()), m = int(b.size());
    // What both begin and end with needs no table.
    int head = 0;
    while (head < n && head < m && a[head].text == b[head].text)
        ++head;
    int tail = 0;
    while (tail < n - head && tail < m - head && a[n - 1 - tail].text == b[m - 1 - tail].text)
        ++tail;
    const int rows = n - head - tail, columns = m - head - tail;
    std::vector<bool> markA(size_t(n), false), markB(size_t(m), false);
    if (qint64(rows) * columns > 4'000'000) {
        // Too long to match word by word: the whole middle differs.
        std::fill(markA.begin() + head, markA.begin() + head + rows, true);
        std::fill(markB.begin() + head, markB.begin() + head + columns, true);
    } else {
        // The longest common subsequence of the middles; what lies outside it differs.
        std::vector<int> table(size_t(rows + 1) * size_t(columns + 1), 0);
        const auto at = [&](int i, int j) -> int& { return table[size_t(i) * size_t(columns + 1) + size_t(j)]; };
        for (int i = rows - 1; i >= 0; --i)
            for (int j = columns - 1; j >= 0; --j)
                at(i, j) = a[head + i].text == b[head + j].text ? at(i + 1, j + 1) + 1
                                                                : std::max(at(i + 1, j), at(i, j + 1));
        int i = 0, j = 0;
        while (i < rows && j < columns) {
            if (a[head + i].text == b[head + j].text) {
                ++i;
                ++j;
            } else if (at(i + 1, j) >= at(i, j + 1)) {
                markA[size_t(head + i++)] = true;
            } else {
                markB[size_t(head + j++)] = true;
            }
        }
        for (; i < rows; ++i)
            markA[size_t(head + i)] = true;
        for (; j < columns; ++j)
            markB[size_t(head + j)] = true;
    }
    BridgeShortRuns(a, markA);
    BridgeShortRuns(b, markB);
    return {Ranges(a, markA), Ranges(b, markB)};
}
