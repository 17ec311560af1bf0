/*
 * Draws a colour ranking as a row of numbered squares, with three indicators computed from it
 * beside them. RankingStrip::SetRanking computes the indicators, hands the ranking to
 * ColourSquares, which schedules its own repaint, and fills the labels. Without a ranking, or when
 * no indicators come of it, the squares are cleared and the strip hides.
 */
#include "gui/report/RankingStrip.h"

#include "cards/CardColours.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>


namespace {
constexpr int Gap = 4; // between squares
}

ColourSquares::ColourSquares(int side, QWidget* parent) : QWidget(parent), m_side(side)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ColourSquares::SetRanking(const std::optional<ColourRanking>& ranking)
{
    m_ranking = ranking;
    update();
}

// With a side of 22, place 3 starts at x = 3 * (22 + 4) = 78.
QRect ColourSquares::SquareRect(int place) const { return QRect(place * (m_side + Gap), 0, m_side, m_side); }

QSize ColourSquares::sizeHint() const
{
    // A side of 22 gives a width of 8 * 22 + 7 * 4 = 204. The height holds the square, a line of
    // digits and one spare pixel.
    return QSize(8 * m_side + 7 * Gap, m_side + fontMetrics().height() + 1);
}

void ColourSquares::paintEvent(QPaintEvent*)
{
    if (!m_ranking)
        return;
    QPainter painter(this);
    for (int place = 0; place < 8; ++place) {
        const int colour = (*m_ranking)[place];
        const QRect square = SquareRect(place);
        painter.fillRect(square, ColourFill(colour));
        painter.setPen(palette().color(QPalette::Mid));
        // drawRect puts a one-pixel outline one pixel past the rectangle's right and bottom edges,
        // so it is shrunk to stay on the square.
        painter.drawRect(square.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect number(square.left(), square.bottom() + 1, square.width(), fontMetrics().height());
        painter.drawText(number, Qt::AlignCenter, QString::number(colour));
    }
}

RankingStrip::RankingStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RankingStrip"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 2);
    layout->setSpacing(18);
    m_squares = new ColourSquares(22, this);
    m_squares->setObjectName(QStringLiteral("RankingSquares"));
    m_squares->setToolTip(QStringLiteral("Ряд восьми цветов: от самого приятного к самому неприятному"));
    layout->addWidget(m_squares);
    // These names, m_values and the values in SetRanking share one index, which is also cast to
    // IndicatorKind, so their orders have to agree.
    static const char* const names[3] = {"IndicatorSd", "IndicatorVk", "IndicatorAnxiety"};
    for (int k = 0; k < 3; ++k) {
        const auto kind = IndicatorKind(k);
        m_values[k] = new QLabel(this);
        m_values[k]->setObjectName(QString::fromLatin1(names[k]));
        m_values[k]->setToolTip(QStringLiteral("<b>%1</b><br>%2").arg(IndicatorName(kind), IndicatorExplanation(kind)));
        layout->addWidget(m_values[k]);
    }
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Out of sight until SetRanking gets a ranking that yields indicators.
    hide();
}

void RankingStrip::SetRanking(const std::optional<ColourRanking>& ranking)
{
    const std::optional<Indicators> found = ranking ? ComputeIndicators(*ranking) : std::nullopt;
    if (!found) {
        m_squares->SetRanking(std::nullopt);
        hide();
        return;
    }
    m_squares->SetRanking(ranking);
    const QString values[3] = {QString::number(found->deviation), found->VegetativeText(u','),
                               QString::number(found->anxiety)};
    for (int k = 0; k < 3; ++k)
        m_values[k]->setText(QStringLiteral("%1: <b>%2</b>").arg(IndicatorCode(IndicatorKind(k)), values[k]));
    show();
}
