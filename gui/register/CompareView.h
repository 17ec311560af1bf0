// Two tests side by side: the two rankings one above the other as colour squares with an
// arrow for each colour's shift, the indicators with their change, and which chapters of
// the report changed their key and which did not.
#pragma once

#include "scoring/Indicators.h"

#include <QWidget>

#include <array>

class QLabel;
class QListWidget;
class QTableWidget;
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

    // The earlier test goes above, whichever order they come in.
    void SetTests(const StoredTest& first, const StoredTest& second);

private:
    QLabel* m_upperCaption;
    QLabel* m_lowerCaption;
    ColourSquares* m_upper;
    ColourSquares* m_lower;
    ShiftArrows* m_arrows;
    QTableWidget* m_indicators;
    QListWidget* m_changed;
    QListWidget* m_unchanged;
};
