// Two tests side by side: the two rankings one above the other as colour squares with an
// arrow for each colour's shift, the indicators with their change, and the report's
// chapters: for a changed chapter its two texts side by side, the words in which they
// differ marked. Double-clicking a chapter opens the two whole reports side by side.
#pragma once

#include "scoring/Indicators.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <utility>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QTableWidget;
class QTextBrowser;
class ColourSquares;
struct StoredTest;

// The arrows between two rankings drawn one above the other: from each colour's place in
// the upper ranking to its place in the lower one, in the colour itself.
class ShiftArrows : public QWidget {
    Q_OBJECT
public:
    ShiftArrows(ColourSquares* upper, ColourSquares* lower, QWidget* parent = nullptr);
    void SetRankings(const ColourRanking& upper, const ColourRanking& lower);
    // Places each colour rose (positive) or fell (negative) from the upper ranking to the lower.
    const std::array<int, 8>& Shifts() const { return m_shifts; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColourSquares* m_upper;
    ColourSquares* m_lower;
    ColourRanking m_from{}, m_to{};
    std::array<int, 8> m_shifts{};
};

class CompareView : public QWidget {
    Q_OBJECT
public:
    explicit CompareView(QWidget* parent = nullptr);

    // The earlier test goes above and to the left, whichever order they come in.
    void SetTests(const StoredTest& first, const StoredTest& second);

    // Opens the two whole reports side by side, at the chapter given (-1: the first changed one).
    void OpenReports(int chapter = -1);

private:
    void ShowChapter(int chapter);

    QLabel* m_upperCaption;
    QLabel* m_lowerCaption;
    ColourSquares* m_upper;
    ColourSquares* m_lower;
    ShiftArrows* m_arrows;
    QTableWidget* m_indicators;
    QListWidget* m_changed;
    QLabel* m_unchanged;
    QLabel* m_earlierCaption;
    QLabel* m_laterCaption;
    QTextBrowser* m_earlierText;
    QTextBrowser* m_laterText;

    QStringList m_headings;            // every chapter's, as on screen
    QStringList m_earlierChapters;     // the texts of the earlier test's chapters
    QStringList m_laterChapters;
    QString m_earlierMoment, m_laterMoment;
};
