// A chart of the program's own on screen: it paints a LineChart at its size, names the
// point under the pointer, and hides or shows a line when its legend entry is clicked.
#pragma once

#include "chart/LineChart.h"

#include <QWidget>

#include <optional>

class ChartView : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(QWidget* parent = nullptr);

    // The chart to show; after changing it, Refresh() draws it anew.
    LineChart& Chart() { return m_chart; }
    const LineChart& Chart() const { return m_chart; }
    void Refresh();

    // The chart laid out at the widget's present size, in its coordinates.
    ChartLayout CurrentLayout() const;
    // Where a series' point is drawn, in the widget's coordinates.
    QPointF PointPosition(int series, int index) const;
    // The radius within which the pointer is over a point.
    qreal Reach() const;
    // The point under the pointer: {series, index}.
    std::optional<std::pair<int, int>> HoveredPoint() const { return m_hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void pointHovered(int series, int index);
    void hoverLeft();
    void pointClicked(int series, int index);
    void seriesToggled(int series, bool visible);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Hover(const std::optional<std::pair<int, int>>& point);

    LineChart m_chart;
    std::optional<std::pair<int, int>> m_hovered;
};
