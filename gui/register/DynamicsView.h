// One subject's course over time: the place of each of the eight colours test by test
// (eight lines in the colours themselves, place 1 at the top) and the three indicators.
// Hovering a point shows the test's moment and values; clicking it asks to open the test.
#pragma once

#include "scoring/Indicators.h"

#include <QDateTime>
#include <QList>
#include <QUuid>
#include <QWidget>

class QChart;
class QChartView;
class QDateTimeAxis;
class QValueAxis;
class QLabel;
class QXYSeries;
struct StoredTest;

// What the charts need of one test.
struct DynamicsPoint {
    QUuid id;
    QDateTime moment;      // in the subject's own clock
    ColourRanking ranking; // most preferred first
};
DynamicsPoint DynamicsPointOf(const StoredTest& test);

class DynamicsView : public QWidget {
    Q_OBJECT
public:
    explicit DynamicsView(QWidget* parent = nullptr);

    // The tests to draw, in any order; they are drawn by their moment.
    void SetTests(QList<DynamicsPoint> tests);
    const QList<DynamicsPoint>& Tests() const { return m_tests; }

    QChartView* PlacesView() const { return m_placesView; }
    QChartView* IndicatorsView() const { return m_indicatorsView; }

    // What hovering the test at `index` shows: its moment, ranking and indicators.
    QString PointText(int index) const;
    // The test nearest to a moment (milliseconds since 1970 on the charts' time axis).
    int NearestTest(qreal msecs) const;

signals:
    void testActivated(const QUuid& id);

private:
    void Hovered(const QPointF& point, bool state);
    void Clicked(const QPointF& point);
    void Watch(QXYSeries* series);

    QList<DynamicsPoint> m_tests;
    QChart* m_places;
    QChart* m_indicators;
    QChartView* m_placesView;
    QChartView* m_indicatorsView;
    QLabel* m_status;
    QDateTimeAxis* m_placesTime;
    QValueAxis* m_placeAxis;
    QDateTimeAxis* m_indicatorsTime;
    QValueAxis* m_marks;       // SD and anxiety
    QValueAxis* m_coefficient; // VK
};
