/*
 * Shows a chart in a widget and turns mouse moves and clicks into signals about its points and
 * legend entries. No layout is kept: painting and hit-testing each compute it from the widget's
 * current rectangle, so both agree after a resize. The hovered point, a pair of series and point
 * index, is set by the mouse handlers and drawn as a ring by paintEvent. That drawing indexes the
 * series unchecked, so Refresh must follow a change of the chart's data before the next paint.
 */
#include "gui/common/ChartView.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

ChartView::ChartView(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt delivers moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    m_chart.Look().font = font();
}

void ChartView::Refresh()
{
    setAccessibleName(m_chart.Title());
    // The hovered point may be gone with the data.
    if (m_hovered && (m_hovered->first >= m_chart.Series().size()
                      || m_hovered->second >= m_chart.Series()[m_hovered->first].points.size()
                      || !m_chart.Series()[m_hovered->first].visible))
        Hover(std::nullopt);
    update();
}

ChartLayout ChartView::CurrentLayout() const
{
    return m_chart.Layout(QRectF(rect()), this);
}

QPointF ChartView::PointPosition(int series, int index) const
{
    const ChartSeries& line = m_chart.Series().at(series);
    return CurrentLayout().Position(line.points.at(index), line.valueAxis);
}

qreal ChartView::Reach() const
{
    // Four pixels of tolerance round the marker: a radius of 5 gives a reach of 9.
    return m_chart.Look().markerRadius + 4;
}

QSize ChartView::sizeHint() const
{
    const int line = fontMetrics().height();
    // A font 16 pixels high gives 768 by 320.
    return {48 * line, 20 * line};
}

QSize ChartView::minimumSizeHint() const
{
    const int line = fontMetrics().height();
    return {24 * line, 8 * line};
}

void ChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ChartLayout layout = CurrentLayout();
    m_chart.Paint(painter, layout);
    if (m_hovered) {
        // A ring round the point under the pointer.
        const ChartSeries& series = m_chart.Series()[m_hovered->first];
        const QPointF at = layout.Position(series.points[m_hovered->second], series.valueAxis);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(series.colour.darker(150), 2));
        const qreal radius = m_chart.Look().markerRadius + 3;
        painter.drawEllipse(at, radius, radius);
    }
}

// Moves within one point's reach emit nothing; passing straight from one point to another emits
// pointHovered without hoverLeft between.
void ChartView::Hover(const std::optional<std::pair<int, int>>& point)
{
    if (point == m_hovered)
        return;
    m_hovered = point;
    update();
    if (point)
        emit pointHovered(point->first, point->second);
    else
        emit hoverLeft();
}

void ChartView::mouseMoveEvent(QMouseEvent* event)
{
    const ChartLayout layout = CurrentLayout();
    const QPointF at = event->position();
    const auto point = m_chart.PointAt(layout, at, Reach());
    Hover(point);
    setCursor(point || m_chart.LegendEntryAt(layout, at) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void ChartView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const ChartLayout layout = CurrentLayout();
    const QPointF at = event->position();
    if (const int series = m_chart.LegendEntryAt(layout, at); series >= 0) {
        const bool visible = !m_chart.Series()[series].visible;
        m_chart.SetSeriesVisible(series, visible);
        // If the hidden series held the hovered point, hoverLeft is emitted here, ahead of
        // seriesToggled.
        Refresh();
        emit seriesToggled(series, visible);
        return;
    }
    if (const auto point = m_chart.PointAt(layout, at, Reach()))
        emit pointClicked(point->first, point->second);
}

void ChartView::leaveEvent(QEvent* event)
{
    Hover(std::nullopt);
    QWidget::leaveEvent(event);
}

void ChartView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        // The look holds its own font, so a change of the widget's must be copied into it.
        m_chart.Look().font = font();
        update();
    }
    QWidget::changeEvent(event);
}
