#include "gui/register/DynamicsView.h"

#include "register/StoredTest.h"
#include "gui/report/RankingStrip.h"

#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace {

// The indicators' lines: not card colours, so that they are not read as a colour's place.
const QColor IndicatorColours[3] = {QColor(0x30, 0x40, 0x90), QColor(0x10, 0x90, 0x70), QColor(0xC0, 0x20, 0x40)};

constexpr qint64 Day = 24 * 3600 * 1000;

QString Ranking(const ColourRanking& ranking)
{
    QStringList digits;
    for (int colour : ranking)
        digits.append(QString::number(colour));
    return digits.join(u' ');
}

QChartView* MakeView(QChart* chart, const QString& name, QWidget* parent)
{
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto* view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMouseTracking(true);
    view->setMinimumHeight(180);
    return view;
}

} // namespace

DynamicsPoint DynamicsPointOf(const StoredTest& test)
{
    return {test.id, test.LocalMoment(), test.Ranking()};
}

DynamicsView::DynamicsView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DynamicsView"));
    m_places = new QChart;
    m_places->setTitle(QStringLiteral("Место каждого цвета"));
    m_indicators = new QChart;
    m_indicators->setTitle(QStringLiteral("Показатели"));
    m_placesView = MakeView(m_places, QStringLiteral("DynamicsPlaces"), this);
    m_indicatorsView = MakeView(m_indicators, QStringLiteral("DynamicsIndicators"), this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("DynamicsStatus"));
    m_status->setText(QStringLiteral("Наведите указатель на точку, чтобы увидеть тест; щелчок открывает его."));

    m_placesTime = new QDateTimeAxis;
    m_places->addAxis(m_placesTime, Qt::AlignBottom);
    m_placeAxis = new QValueAxis;
    m_placeAxis->setRange(1, 8);
    m_placeAxis->setTickCount(8);
    m_placeAxis->setLabelFormat(QStringLiteral("%d"));
    m_placeAxis->setReverse(true);
    m_placeAxis->setTitleText(QStringLiteral("место"));
    m_places->addAxis(m_placeAxis, Qt::AlignLeft);
    m_indicatorsTime = new QDateTimeAxis;
    m_indicators->addAxis(m_indicatorsTime, Qt::AlignBottom);
    m_marks = new QValueAxis;
    m_marks->setRange(0, 32);
    m_marks->setTickCount(5);
    m_marks->setLabelFormat(QStringLiteral("%d"));
    m_marks->setTitleText(QStringLiteral("СО, тревога"));
    m_indicators->addAxis(m_marks, Qt::AlignLeft);
    m_coefficient = new QValueAxis;
    m_coefficient->setRange(0, 5);
    m_coefficient->setTickCount(6);
    m_coefficient->setLabelFormat(QStringLiteral("%.1f"));
    m_coefficient->setTitleText(QStringLiteral("ВК"));
    m_indicators->addAxis(m_coefficient, Qt::AlignRight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_placesView, 3);
    layout->addWidget(m_indicatorsView, 2);
    layout->addWidget(m_status);
}

void DynamicsView::Watch(QXYSeries* series)
{
    series->setPointsVisible(true);
    series->setMarkerSize(7);
    connect(series, &QXYSeries::hovered, this, &DynamicsView::Hovered);
    connect(series, &QXYSeries::clicked, this, &DynamicsView::Clicked);
}

void DynamicsView::SetTests(QList<DynamicsPoint> tests)
{
    std::stable_sort(tests.begin(), tests.end(),
                     [](const DynamicsPoint& a, const DynamicsPoint& b) { return a.moment < b.moment; });
    m_tests = std::move(tests);
    // The axes stay; the lines are drawn anew.
    m_places->removeAllSeries();
    m_indicators->removeAllSeries();

    // One test has no span of time: the axis then shows a day either side of it.
    qint64 first = 0, last = Day;
    if (!m_tests.isEmpty()) {
        first = m_tests.first().moment.toMSecsSinceEpoch();
        last = m_tests.last().moment.toMSecsSinceEpoch();
        const qint64 pad = std::max<qint64>((last - first) / 40, first == last ? Day : 0);
        first -= pad;
        last += pad;
    }
    const QString format = last - first > 3 * Day ? QStringLiteral("dd.MM.yy") : QStringLiteral("dd.MM hh:mm");
    for (QDateTimeAxis* axis : {m_placesTime, m_indicatorsTime}) {
        axis->setFormat(format);
        axis->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
        axis->setTickCount(std::clamp(int(m_tests.size()), 2, 7));
    }
    QDateTimeAxis* placesTime = m_placesTime;
    QValueAxis* placeAxis = m_placeAxis;
    QDateTimeAxis* indicatorsTime = m_indicatorsTime;
    QValueAxis* marks = m_marks;
    QValueAxis* coefficient = m_coefficient;

    // Places: eight lines in the colours themselves, place 1 at the top.
    for (int colour = 0; colour < 8; ++colour) {
        auto* series = new QLineSeries;
        series->setName(QString::number(colour));
        QPen pen(CardColour(colour));
        pen.setWidth(2);
        series->setPen(pen);
        series->setColor(CardColour(colour));
        QList<QPointF> points;
        points.reserve(m_tests.size());
        for (const DynamicsPoint& test : m_tests) {
            const auto place = std::find(test.ranking.begin(), test.ranking.end(), colour) - test.ranking.begin();
            points.append(QPointF(qreal(test.moment.toMSecsSinceEpoch()), qreal(place + 1)));
        }
        series->replace(points);
        m_places->addSeries(series);
        series->attachAxis(placesTime);
        series->attachAxis(placeAxis);
        Watch(series);
    }

    // Indicators: SD and anxiety on the left scale (0-32), VK on the right (0-5).
    for (int k = 0; k < 3; ++k) {
        auto* series = new QLineSeries;
        series->setName(IndicatorCode(IndicatorKind(k)));
        QPen pen(IndicatorColours[k]);
        pen.setWidth(2);
        series->setPen(pen);
        series->setColor(IndicatorColours[k]);
        QList<QPointF> points;
        for (const DynamicsPoint& test : m_tests) {
            const Indicators found = ComputeIndicators(test.ranking).value_or(Indicators{});
            const qreal value = k == DeviationIndicator ? found.deviation
                                : k == VegetativeIndicator ? found.Vegetative()
                                                           : found.anxiety;
            points.append(QPointF(qreal(test.moment.toMSecsSinceEpoch()), value));
        }
        series->replace(points);
        m_indicators->addSeries(series);
        series->attachAxis(indicatorsTime);
        series->attachAxis(k == VegetativeIndicator ? coefficient : marks);
        Watch(series);
    }
}

int DynamicsView::NearestTest(qreal msecs) const
{
    if (m_tests.isEmpty())
        return -1;
    const auto after = std::lower_bound(m_tests.begin(), m_tests.end(), msecs, [](const DynamicsPoint& p, qreal t) {
        return qreal(p.moment.toMSecsSinceEpoch()) < t;
    });
    int index = int(after - m_tests.begin());
    if (index == m_tests.size())
        return index - 1;
    if (index > 0
        && msecs - qreal(m_tests[index - 1].moment.toMSecsSinceEpoch()) < qreal(m_tests[index].moment.toMSecsSinceEpoch()) - msecs)
        --index;
    return index;
}

QString DynamicsView::PointText(int index) const
{
    const DynamicsPoint& test = m_tests.at(index);
    QString text = test.moment.toString(QStringLiteral("dd.MM.yyyy hh:mm")) + QStringLiteral(" — ряд ")
                   + Ranking(test.ranking);
    if (const std::optional<Indicators> found = ComputeIndicators(test.ranking))
        text += QStringLiteral("; СО %1, ВК %2, тревога %3")
                    .arg(found->deviation)
                    .arg(found->VegetativeText(u','))
                    .arg(found->anxiety);
    return text;
}

void DynamicsView::Hovered(const QPointF& point, bool state)
{
    if (!state) {
        QToolTip::hideText();
        return;
    }
    const int index = NearestTest(point.x());
    if (index < 0)
        return;
    const QString text = PointText(index);
    m_status->setText(text);
    QToolTip::showText(QCursor::pos(), text, this);
}

void DynamicsView::Clicked(const QPointF& point)
{
    const int index = NearestTest(point.x());
    if (index >= 0)
        emit testActivated(m_tests[index].id);
}
