// The slim strip above the report: the colour ranking as eight squares in the cards' own
// colours with each colour's number under it, and the three indicators with their
// explanations as tooltips. It is only on screen: saving, copying and printing take the
// report text alone.
#pragma once

#include "scoring/Indicators.h"

#include <QColor>
#include <QWidget>

#include <optional>

class QLabel;

// Eight colour squares in the order of a ranking, the colour number under each.
class ColourSquares : public QWidget {
    Q_OBJECT
public:
    explicit ColourSquares(int side = 24, QWidget* parent = nullptr);
    void SetRanking(const std::optional<ColourRanking>& ranking);
    const std::optional<ColourRanking>& Ranking() const { return m_ranking; }
    // The square of place 0-7, in the widget's coordinates.
    QRect SquareRect(int place) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_side;
    std::optional<ColourRanking> m_ranking;
};

class RankingStrip : public QWidget {
    Q_OBJECT
public:
    explicit RankingStrip(QWidget* parent = nullptr);

    // Shows the ranking and its indicators; hides itself when there is none.
    void SetRanking(const std::optional<ColourRanking>& ranking);

private:
    ColourSquares* m_squares;
    QLabel* m_values[3];
};
