// One subject's course over time: the place of each of the eight colours test by test
// (eight lines in the colours themselves, place 1 at the top) and the three indicators.
// The tests stand evenly one after another (by their number) or at their moments (by date);
// clicking a legend entry hides or shows its line. Hovering a point shows the test's moment
// and values; clicking it asks to open the test. The two charts can be saved as a picture
// (PNG or PDF) and printed.
#pragma once

#include "scoring/Indicators.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QUuid>
#include <QWidget>

class ChartView;
class LineChart;
class QLabel;
class QPainter;
class QRadioButton;
struct StoredTest;

// What the charts need of one test.
struct DynamicsPoint {
    QUuid id;
    QDateTime moment;      // in the subject's own clock
    ColourRanking ranking; // most preferred first
};
DynamicsPoint DynamicsPointOf(const StoredTest& test);

// The legend's name of a colour: its number and name, "0 серый" … "7 чёрный" (ColourName).
QString ColourLegendName(int colour);

class DynamicsView : public QWidget {
    Q_OBJECT
public:
    // Where a test stands on the horizontal axis.
    enum Spacing {
        ByNumber, // evenly, the first test at 1: many tests, or tests close in time, stay apart
        ByDate,   // at its moment
    };

    explicit DynamicsView(QWidget* parent = nullptr);

    // The tests to draw, in any order; they are drawn by their moment.
    void SetTests(QList<DynamicsPoint> tests);
    const QList<DynamicsPoint>& Tests() const { return m_tests; }
    // Whose course it is: heads the saved and printed picture and names its file.
    void SetSubjectName(const QString& name) { m_subject = name; }

    void SetSpacing(Spacing spacing);
    Spacing CurrentSpacing() const { return m_spacing; }

    // The two charts: the places (a line a colour) and the indicators (СО, ВК, Тревога).
    ChartView* PlacesView() const { return m_placesView; }
    ChartView* IndicatorsView() const { return m_indicatorsView; }

    // The horizontal value of the test at `index` under the current spacing.
    qreal XOf(int index) const;
    // The test nearest to a horizontal value; -1 without tests.
    int NearestTest(qreal x) const;
    // What hovering the test at `index` shows: its moment, ranking and indicators, the
    // numbers in the user's locale.
    QString PointText(int index) const;

    // Writes the two charts to the file, a PDF page when its name ends in .pdf, else a PNG
    // picture; the file is readable by its owner only (SaveFileBytes). Empty when saved,
    // else the English reason, for FailureMessage.
    QString SaveImage(const QString& path) const;

signals:
    void testActivated(const QUuid& id);

private:
    void Redraw();
    void Hovered(ChartView& view, int series, int index);
    void ToggleLine(const LineChart& chart, int series, bool visible);
    // Draws the heading and the two charts into the rectangle of the painter's device;
    // `scale` is the device's pixels to one of the screen's.
    void Paint(QPainter& painter, const QRectF& area, qreal scale) const;
    void SaveImageClick();
    void PrintClick();

    QList<DynamicsPoint> m_tests;
    Spacing m_spacing = ByNumber;
    QString m_subject;
    QSet<QString> m_hidden; // names of the lines the user hid
    ChartView* m_placesView;
    ChartView* m_indicatorsView;
    QRadioButton* m_byNumber;
    QRadioButton* m_byDate;
    QLabel* m_status;
};
