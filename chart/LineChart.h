// A line chart drawn with a painter: lines of points over a horizontal axis of values or
// moments, against one value axis on the left and optionally a second on the right, with a
// title, axis titles, a legend and tags beside the last points as its look asks. It holds
// data only; the window that shows it (gui/common/ChartView) and the documents that print it
// lay it out in a rectangle of their own and paint it there.
#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QLocale>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;
class QPaintDevice;

struct ChartAxis {
    enum Kind {
        Values,  // numbers, written as the chart's locale writes them
        Moments, // milliseconds since the epoch, written in `timeFormat`
    };
    Kind kind = Values;
    QString title;
    qreal low = 0, high = 1; // the span the points take, always shown whole
    qreal minimumPad = 0;    // at least this much beyond either end, in the axis's values
    // Values: a tick at tickAnchor + k × tickInterval within the span; `labels`,
    // when given, name them (label k the tick at tickAnchor + k × tickInterval) instead of
    // numbers with `decimals` places.
    qreal tickAnchor = 0, tickInterval = 1;
    int decimals = 0;
    QStringList labels;
    // Moments: tickCount ticks evenly over the span (over the padded axis when the span is
    // one moment), in the clock `utcOffsetSeconds` east of UTC.
    QString timeFormat = QStringLiteral("dd.MM.yy");
    int tickCount = 5;
    int utcOffsetSeconds = 0;
    bool reversed = false; // the low end at the top (of a vertical axis)
    bool grid = true;      // grid lines at the ticks across the plot
};

struct ChartSeries {
    QString name;  // the legend's entry
    QString tag;   // the short name in the tag beside the last point
    QColor colour;
    QList<QPointF> points; // in the axes' values
    int valueAxis = 0;     // 0 the left axis, 1 the right one
    bool visible = true;
};

// How the chart looks; lengths in the pixels of the rectangle it is laid out in.
struct ChartLook {
    QFont font;                   // tick labels, legend; the title and axis titles derive from it
    qreal margin = 6;             // around everything
    bool panel = true;            // a white rounded panel under the chart
    QColor ink = QColor(0x26, 0x2b, 0x33);
    QColor muted = QColor(0x4d, 0x55, 0x60); // tick labels
    QColor gridColour = QColor(0xe4, 0xe7, 0xeb);
    qreal gridWidth = 1;
    QColor axisColour = QColor(0xa9, 0xb0, 0xb9); // the plot's bottom and side edges; none when invalid
    qreal lineWidth = 2.5;
    QColor casing;                // a darker edge under each line so light colours show on white; none when invalid
    qreal casingWidth = 0;
    qreal markerRadius = 5;
    QColor markerEdge = QColor(Qt::white);
    qreal markerEdgeWidth = 1;
    qreal pointPad = 9;           // the room kept free beyond the outermost points, so they are drawn whole
    qreal tickGap = 5;            // between the plot's edge and its tick labels
    bool legend = true;           // on the right, one entry a series
    bool tags = false;            // the series' tag in a square beside its last point, right of the plot
    qreal tagGap = 5;             // between the plot's right edge and the tags
    qreal tagSize = 14;

    // The same look on a device of `factor` times as many pixels (a page, a printer); the
    // font keeps its size in points, which the device measures itself.
    ChartLook Scaled(qreal factor) const;
};

// Where everything stands once the chart is laid out in a rectangle.
struct ChartLayout {
    QRectF area;
    QRectF plot; // inside the axes: the points lie here, pointPad from its edges
    qreal xMin = 0, xMax = 1;
    qreal yMin[2] = {0, 0}, yMax[2] = {1, 1};
    bool reversed[2] = {false, false};
    struct Text {
        QRectF box;
        QString text;
        int flags;
        enum Role { Title, AxisTitle, VerticalTitle, Tick, Legend } role;
        int series = -1; // a legend entry's series
    };
    QList<Text> texts;
    struct Tick {
        qreal at; // in pixels, along the axis
        int axis; // -1 the horizontal one, else the value axis
    };
    QList<Tick> ticks;
    QList<QRectF> legendSwatches; // a series' swatch, by series
    QList<QRectF> legendEntries;  // what a click on an entry hits, by series

    QPointF Position(QPointF value, int valueAxis) const;
    qreal X(qreal value) const;
    qreal Y(qreal value, int valueAxis) const;
    qreal ValueAtX(qreal pixels) const;
};

class LineChart {
public:
    void SetTitle(const QString& title) { m_title = title; }
    const QString& Title() const { return m_title; }
    void SetLocale(const QLocale& locale) { m_locale = locale; }
    const QLocale& Locale() const { return m_locale; }
    void SetLook(const ChartLook& look) { m_look = look; }
    const ChartLook& Look() const { return m_look; }
    ChartLook& Look() { return m_look; }

    void SetHorizontalAxis(const ChartAxis& axis) { m_x = axis; }
    const ChartAxis& HorizontalAxis() const { return m_x; }
    // Axis 0 stands on the left; a second one, on the right, scales the series that name it.
    void SetValueAxis(int index, const ChartAxis& axis);
    const ChartAxis& ValueAxis(int index) const { return *m_y[index]; }
    bool HasValueAxis(int index) const { return m_y[index].has_value(); }

    void SetSeries(QList<ChartSeries> series) { m_series = std::move(series); }
    const QList<ChartSeries>& Series() const { return m_series; }
    void SetSeriesVisible(int index, bool visible) { m_series[index].visible = visible; }

    // Lays the chart out in `area` with the fonts as `device` measures them (the screen's
    // when none).
    ChartLayout Layout(const QRectF& area, const QPaintDevice* device = nullptr) const;
    void Paint(QPainter& painter, const ChartLayout& layout) const;
    void Paint(QPainter& painter, const QRectF& area) const;

    // The visible point nearest to `position` within `reach` pixels: {series, index}.
    std::optional<std::pair<int, int>> PointAt(const ChartLayout& layout, QPointF position, qreal reach) const;
    // The series whose legend entry lies at `position`, else -1.
    int LegendEntryAt(const ChartLayout& layout, QPointF position) const;

    // A tick's label on an axis as the chart writes it.
    QString TickLabel(const ChartAxis& axis, qreal value) const;

private:
    QString m_title;
    QLocale m_locale;
    ChartLook m_look;
    ChartAxis m_x;
    std::optional<ChartAxis> m_y[2] = {ChartAxis{}, std::nullopt};
    QList<ChartSeries> m_series;
};

// The axes of the colour places over a subject's tests: the tests evenly one after another,
// test k under testLabels[k] with no grid lines across them; places 1 to 8, place 1 on top.
void SetPlacesOverTests(LineChart& chart, const QStringList& testLabels);
