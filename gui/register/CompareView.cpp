#include "gui/register/CompareView.h"

#include "register/StoredTest.h"
#include "gui/report/RankingStrip.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

int PlaceOf(const ColourRanking& ranking, int colour)
{
    return int(std::find(ranking.begin(), ranking.end(), colour) - ranking.begin());
}

// A signed change as on screen: "+2", "−1", "0" (a true minus sign).
QString Signed(const QString& magnitude, int sign)
{
    return sign > 0 ? u'+' + magnitude : sign < 0 ? QStringLiteral("−") + magnitude : magnitude;
}

QString Keys(const QList<QByteArray>& keys)
{
    QStringList text;
    for (const QByteArray& key : keys)
        text.append(QString::fromLatin1(key));
    return text.isEmpty() ? QStringLiteral("—") : text.join(QStringLiteral(", "));
}

} // namespace

ShiftArrows::ShiftArrows(ColourSquares* upper, ColourSquares* lower, QWidget* parent)
    : QWidget(parent), m_upper(upper), m_lower(lower)
{
    setObjectName(QStringLiteral("CompareArrows"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ShiftArrows::SetRankings(const ColourRanking& upper, const ColourRanking& lower)
{
    m_from = upper;
    m_to = lower;
    for (int colour = 0; colour < 8; ++colour)
        m_shifts[size_t(colour)] = PlaceOf(upper, colour) - PlaceOf(lower, colour);
    update();
}

QSize ShiftArrows::sizeHint() const { return QSize(m_upper->sizeHint().width(), 56); }

void ShiftArrows::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int top = 2, bottom = height() - 3;
    for (int colour = 0; colour < 8; ++colour) {
        const qreal x0 = m_upper->SquareRect(PlaceOf(m_from, colour)).center().x() + 0.5;
        const qreal x1 = m_lower->SquareRect(PlaceOf(m_to, colour)).center().x() + 0.5;
        const QColor ink = CardColour(colour);
        painter.setPen(QPen(ink, 2));
        painter.drawLine(QPointF(x0, top), QPointF(x1, bottom - 5));
        // The head points down, along the line.
        const QPointF tip(x1, bottom);
        const QLineF along(QPointF(x0, top), tip);
        QLineF side = along;
        side.setLength(1);
        const QPointF unit = side.p2() - side.p1();
        const QPointF normal(-unit.y(), unit.x());
        QPainterPath head;
        head.moveTo(tip);
        head.lineTo(tip - unit * 8 + normal * 4);
        head.lineTo(tip - unit * 8 - normal * 4);
        head.closeSubpath();
        painter.fillPath(head, ink);
    }
}

CompareView::CompareView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CompareView"));
    m_upperCaption = new QLabel(this);
    m_upperCaption->setObjectName(QStringLiteral("CompareUpperCaption"));
    m_lowerCaption = new QLabel(this);
    m_lowerCaption->setObjectName(QStringLiteral("CompareLowerCaption"));
    m_upper = new ColourSquares(26, this);
    m_upper->setObjectName(QStringLiteral("CompareUpper"));
    m_lower = new ColourSquares(26, this);
    m_lower->setObjectName(QStringLiteral("CompareLower"));
    m_arrows = new ShiftArrows(m_upper, m_lower, this);

    m_indicators = new QTableWidget(3, 3, this);
    m_indicators->setObjectName(QStringLiteral("CompareIndicators"));
    m_indicators->setHorizontalHeaderLabels(
        {QStringLiteral("Первый"), QStringLiteral("Второй"), QStringLiteral("Изменение")});
    m_indicators->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_indicators->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_indicators->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (int k = 0; k < 3; ++k) {
        auto* header = new QTableWidgetItem(IndicatorCode(IndicatorKind(k)));
        header->setToolTip(IndicatorName(IndicatorKind(k)) + QStringLiteral(": ") + IndicatorExplanation(IndicatorKind(k)));
        m_indicators->setVerticalHeaderItem(k, header);
    }
    m_indicators->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_indicators->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_indicators->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_changed = new QListWidget(this);
    m_changed->setObjectName(QStringLiteral("CompareChanged"));
    m_unchanged = new QListWidget(this);
    m_unchanged->setObjectName(QStringLiteral("CompareUnchanged"));

    auto* rankings = new QGridLayout;
    rankings->addWidget(m_upperCaption, 0, 0);
    rankings->addWidget(m_upper, 0, 1, Qt::AlignLeft);
    rankings->addWidget(m_arrows, 1, 1, Qt::AlignLeft);
    rankings->addWidget(m_lowerCaption, 2, 0);
    rankings->addWidget(m_lower, 2, 1, Qt::AlignLeft);
    rankings->setVerticalSpacing(0);
    rankings->setColumnStretch(2, 1);

    auto* top = new QHBoxLayout;
    top->addLayout(rankings, 1);
    top->addWidget(m_indicators, 0, Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("Главы отчёта, ключ которых изменился:"), this));
    layout->addWidget(m_changed, 2);
    layout->addWidget(new QLabel(QStringLiteral("Главы без изменений:"), this));
    layout->addWidget(m_unchanged, 1);
}

void CompareView::SetTests(const StoredTest& first, const StoredTest& second)
{
    const bool inOrder = first.moment <= second.moment;
    const StoredTest& earlier = inOrder ? first : second;
    const StoredTest& later = inOrder ? second : first;
    const ColourRanking from = earlier.Ranking(), to = later.Ranking();
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm");
    m_upperCaption->setText(earlier.LocalMoment().toString(format));
    m_lowerCaption->setText(later.LocalMoment().toString(format));
    m_upper->SetRanking(from);
    m_lower->SetRanking(to);
    m_arrows->SetRankings(from, to);
    QStringList shifts;
    for (int colour = 0; colour < 8; ++colour)
        shifts.append(QStringLiteral("%1: %2").arg(colour).arg(Signed(QString::number(std::abs(m_arrows->Shifts()[colour])),
                                                                      m_arrows->Shifts()[colour])));
    m_arrows->setToolTip(QStringLiteral("Сдвиг каждого цвета (мест вверх «+», вниз «−»): ") + shifts.join(QStringLiteral(", ")));

    const std::optional<Indicators> a = ComputeIndicators(from), b = ComputeIndicators(to);
    for (int k = 0; k < 3; ++k) {
        QString cells[3] = {QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—")};
        if (a && b) {
            if (k == VegetativeIndicator) {
                const int change = b->vegetativeHundredths - a->vegetativeHundredths;
                Indicators magnitude;
                magnitude.vegetativeHundredths = std::abs(change);
                cells[0] = a->VegetativeText(u',');
                cells[1] = b->VegetativeText(u',');
                cells[2] = Signed(magnitude.VegetativeText(u','), change);
            } else {
                const int x = k == DeviationIndicator ? a->deviation : a->anxiety;
                const int y = k == DeviationIndicator ? b->deviation : b->anxiety;
                cells[0] = QString::number(x);
                cells[1] = QString::number(y);
                cells[2] = Signed(QString::number(std::abs(y - x)), y - x);
            }
        }
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(Qt::AlignCenter);
            m_indicators->setItem(k, c, item);
        }
    }

    // The table as tall as its three rows, no empty space below them.
    m_indicators->resizeRowsToContents();
    int height = m_indicators->horizontalHeader()->sizeHint().height() + 2 * m_indicators->frameWidth();
    for (int row = 0; row < 3; ++row)
        height += m_indicators->rowHeight(row);
    m_indicators->setFixedHeight(height);

    const QList<ChapterKeys> before = earlier.Chapters();
    const QList<ChapterKeys> after = later.Chapters();
    m_changed->clear();
    m_unchanged->clear();
    for (qsizetype k = 0; k < before.size(); ++k) {
        const QString heading = before[k].heading;
        if (before[k].keys == after.value(k).keys)
            m_unchanged->addItem(heading);
        else
            m_changed->addItem(QStringLiteral("%1  %2 → %3").arg(heading, Keys(before[k].keys), Keys(after.value(k).keys)));
    }
}
