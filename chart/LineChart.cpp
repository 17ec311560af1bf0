/*
 * Draws a line chart in two stages: Layout measures the texts and turns axes, series and look into
 * a ChartLayout of pixel boxes and ranges, and Paint draws from that layout without measuring
 * anything again. The same layout answers which point or legend entry lies under a position, so
 * what is hit agrees with what was drawn. The axis helpers work in the axis's own values;
 * ChartLayout converts these to pixels with the padded ranges Layout stored. A last function sets
 * up the axes for places 1 to 8 over a row of tests.
 */
#include "chart/LineChart.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Black or white, whichever reads better on the colour.
QColor TextOn(const QColor& fill)
{
    // The weights give the perceived brightness on a scale of 0 to 255. A yellow of 255, 198, 0
    // comes to about 192, above 140, and so takes black text.
    return 0.299 * fill.red() + 0.587 * fill.green() + 0.114 * fill.blue() > 140 ? QColor(Qt::black) : QColor(Qt::white);
}

QColor Faded(QColor colour, qreal alpha)
{
    colour.setAlphaF(colour.alphaF() * alpha);
    return colour;
}

QFont TitleFont(const QFont& font)
{
    QFont title = font;
    // A font holds its size either in pixels or in points, and pixelSize() is -1 for the latter,
    // so the size is scaled in the unit the font uses. Pixel sizes are whole: 13 becomes 14.3 and
    // is rounded to 14.
    if (font.pixelSize() > 0)
        title.setPixelSize(int(std::lround(font.pixelSize() * 1.1)));
    else
        title.setPointSizeF(font.pointSizeF() * 1.1);
    return title;
}

QFont AxisTitleFont(const QFont& font)
{
    QFont title = font;
    title.setBold(true);
    return title;
}

QFont TagFont(const QFont& font, qreal tagSize)
{
    QFont tag = font;
    // QFont accepts only pixel sizes above zero, hence the floor of 1. A tag of 20 pixels gets
    // letters of 14.
    tag.setPixelSize(std::max(1, int(tagSize * 0.72)));
    tag.setBold(true);
    return tag;
}

// What an axis reaches once padded: its span, at least minimumPad beyond either end, and
// enough more that a point at either end keeps `pointPad` pixels of `length` free.
std::pair<qreal, qreal> PaddedRange(const ChartAxis& axis, qreal length, qreal pointPad)
{
    const qreal span = axis.high - axis.low;
    qreal pad = axis.minimumPad;
    // The pad widens the range it is measured against, which is why twice pointPad is taken off
    // the length. With a span of 7, 160 pixels and a pointPad of 10, the pad is 70 / 140 = 0.5,
    // and 0.5 of the resulting 8 units is again 10 pixels. On lengths up to four times pointPad
    // the formula would swell or divide by zero, so minimumPad alone counts there.
    if (length > 4 * pointPad)
        pad = std::max(pad, pointPad * span / (length - 2 * pointPad));
    // The range must have a width, because X and Y divide by it.
    if (span + 2 * pad <= 0)
        pad = 0.5; // a single value and nothing asked beyond it: still a line to draw on
    return {axis.low - pad, axis.high + pad};
}

// The values where an axis reaching from `from` to `to` has its ticks.
QList<qreal> TickValues(const ChartAxis& axis, qreal from, qreal to)
{
    QList<qreal> values;
    if (axis.kind == ChartAxis::Moments) {
        // Moments are spaced evenly with the first and last tick exactly on the span's ends: five
        // ticks over 0 to 100 stand at 0, 25, 50, 75 and 100. At least two are made, since the
        // step divides by count - 1. A span of a single moment has no width, so the ticks spread
        // over the padded range instead.
        const int count = std::max(axis.tickCount, 2);
        const qreal first = axis.high > axis.low ? axis.low : from;
        const qreal last = axis.high > axis.low ? axis.high : to;
        for (int k = 0; k < count; ++k)
            values.append(first + (last - first) * k / (count - 1));
        return values;
    }
    if (axis.tickInterval <= 0)
        return values;
    // Within the span alone: the padding is room for the points, not more of the scale (no
    // test number 0, no place 9).
    from = std::max(from, axis.low);
    to = std::min(to, axis.high);
    const qreal close = axis.tickInterval * 1e-6;
    // Ticks are counted from the anchor, not from the low end: with anchor 1 and interval 2, a
    // span of 2 to 8 starts at k = 1 and gives 3, 5 and 7. The small tolerances here and in the
    // end test keep a tick that rounding has pushed just past an end. Multiplying k afresh, not
    // adding the interval repeatedly, stops errors from building up.
    for (qreal k = std::ceil((from - axis.tickAnchor) / axis.tickInterval - 1e-6);; ++k) {
        const qreal value = axis.tickAnchor + k * axis.tickInterval;
        if (value > to + close)
            break;
        values.append(value);
        // Bounds the list at 1001 ticks when the interval is tiny against the span.
        if (values.size() > 1000)
            break;
    }
    return values;
}

} // namespace

qreal ChartLayout::X(qreal value) const
{
    return plot.left() + plot.width() * (value - xMin) / (xMax - xMin);
}

qreal ChartLayout::Y(qreal value, int valueAxis) const
{
    // The share runs from 0 at yMin to 1 at yMax. Pixels grow downward, so a normal axis measures
    // it up from the bottom and a reversed one down from the top: on a reversed axis from 0.5 to
    // 8.5, the value 1 has share 0.0625 and lies 10 pixels below the top of a plot 160 high.
    const qreal share = (value - yMin[valueAxis]) / (yMax[valueAxis] - yMin[valueAxis]);
    return reversed[valueAxis] ? plot.top() + plot.height() * share : plot.bottom() - plot.height() * share;
}

QPointF ChartLayout::Position(QPointF value, int valueAxis) const
{
    return {X(value.x()), Y(value.y(), valueAxis)};
}

qreal ChartLayout::ValueAtX(qreal pixels) const
{
    // The inverse of X. A position outside the plot is not clamped and gives a value beyond xMin
    // or xMax.
    return xMin + (pixels - plot.left()) / plot.width() * (xMax - xMin);
}

ChartLook ChartLook::Scaled(qreal factor) const
{
    ChartLook look = *this;
    for (qreal* length : {&look.margin, &look.gridWidth, &look.lineWidth, &look.casingWidth, &look.markerRadius,
                          &look.markerEdgeWidth, &look.pointPad, &look.tickGap, &look.tagGap, &look.tagSize})
        *length *= factor;
    // Only a font sized in pixels is scaled; one sized in points keeps its size.
    if (look.font.pixelSize() > 0)
        look.font.setPixelSize(std::max(1, int(std::lround(look.font.pixelSize() * factor))));
    return look;
}

void LineChart::SetValueAxis(int index, const ChartAxis& axis)
{
    // Index 0 is the axis left of the plot and 1 the one on its right. Layout and Paint skip an
    // index that was not set, so a series must name a valueAxis that has been.
    m_y[index] = axis;
}

QString LineChart::TickLabel(const ChartAxis& axis, qreal value) const
{
    // The value counts milliseconds since 1970 and is shown at the axis's own offset from UTC, so
    // the label does not depend on the time zone of the machine.
    if (axis.kind == ChartAxis::Moments)
        return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(value)), Qt::OffsetFromUTC, axis.utcOffsetSeconds)
            .toString(axis.timeFormat);
    if (!axis.labels.isEmpty()) {
        // Labels go by the tick's number from the anchor: with anchor 1 and interval 2, the value
        // 5 takes label 2. A tick without a label of its own gets an empty text, which still keeps
        // its grid line.
        const qsizetype index = axis.tickInterval > 0 ? qsizetype(std::llround((value - axis.tickAnchor) / axis.tickInterval)) : 0;
        return index >= 0 && index < axis.labels.size() ? axis.labels[index] : QString();
    }
    // A tick at zero may come out of the arithmetic as -0.
    return m_locale.toString(std::abs(value) < 1e-9 ? 0.0 : value, 'f', axis.decimals);
}

// Fixes the outer bands first (title, legend, tags, the labels below), then fits the plot into
// what remains, and only then places texts and ticks, since their positions need the final plot
// and ranges. The device matters because the same font can measure differently on a screen and on
// a printer; without one, Qt's default metrics serve.
ChartLayout LineChart::Layout(const QRectF& area, const QPaintDevice* device) const
{
    const ChartLook& look = m_look;
    ChartLayout layout;
    layout.area = area;
    QPaintDevice* measured = const_cast<QPaintDevice*>(device);
    const QFontMetricsF metrics = measured ? QFontMetricsF(look.font, measured) : QFontMetricsF(look.font);
    const QFontMetricsF titleMetrics = measured ? QFontMetricsF(TitleFont(look.font), measured)
                                                : QFontMetricsF(TitleFont(look.font));
    const QFontMetricsF axisTitleMetrics = measured ? QFontMetricsF(AxisTitleFont(look.font), measured)
                                                    : QFontMetricsF(AxisTitleFont(look.font));
    const qreal line = metrics.height();
    const QRectF inner = area.adjusted(look.margin, look.margin, -look.margin, -look.margin);

    // From the top: the title; from the right: the legend, then the tags.
    qreal top = inner.top();
    if (!m_title.isEmpty()) {
        const qreal height = titleMetrics.height();
        layout.texts.append({QRectF(inner.left(), top, inner.width(), height), m_title, Qt::AlignCenter,
                             ChartLayout::Text::Title});
        top += height * 1.4;
    }
    qreal right = inner.right();
    const qreal swatch = std::round(line * 0.75);
    const qreal entryHeight = line * 1.35;
    qreal legendWidth = 0;
    if (look.legend && !m_series.isEmpty()) {
        for (const ChartSeries& series : m_series)
            legendWidth = std::max(legendWidth, metrics.horizontalAdvance(series.name));
        // With a line of 20, a swatch of 15 and a widest name of 100, the legend takes 100 + 20 +
        // 15 + 8 + 12 = 155 pixels. The boxes placed further down divide up the same sum, so the
        // two must change together.
        legendWidth += line + swatch + line * 0.4 + line * 0.6; // the gap, the swatch, the gap, the name, the edge
        right -= legendWidth;
    }
    if (look.tags)
        right -= look.tagGap + look.tagSize;

    // The horizontal axis's labels go under the plot, its title under them.
    const bool xTitle = !m_x.title.isEmpty();
    qreal bottom = inner.bottom() - look.tickGap - line;
    if (xTitle)
        bottom -= axisTitleMetrics.height() * 1.15;

    // Laid out twice: the labels' widths depend on the ticks, the ticks on the plot's size.
    QRectF plot(inner.left(), top, right - inner.left(), bottom - top);
    for (int pass = 0; pass < 2; ++pass) {
        qreal sideWidth[2] = {0, 0};
        for (int axis = 0; axis < 2; ++axis) {
            if (!m_y[axis])
                continue;
            const auto [from, to] = PaddedRange(*m_y[axis], plot.height(), look.pointPad);
            qreal widest = 0;
            const QList<qreal> values = TickValues(*m_y[axis], from, to);
            for (int k = 0; k < values.size(); ++k)
                widest = std::max(widest, metrics.horizontalAdvance(TickLabel(*m_y[axis], values[k])));
            // The title's 1.3 heights cover the turned text, the 0.15 that sets it off from the
            // labels, and as much again outside it.
            sideWidth[axis] = widest + look.tickGap + (m_y[axis]->title.isEmpty() ? 0 : axisTitleMetrics.height() * 1.3);
        }
        // The first and last labels of the horizontal axis are centred on the ends' ticks.
        qreal halfLabel = 0;
        {
            const auto [from, to] = PaddedRange(m_x, plot.width(), look.pointPad);
            const QList<qreal> values = TickValues(m_x, from, to);
            // Without ticks the two indexes are 0 and -1, and both are skipped. With one tick the
            // same label is measured twice, which does no harm. pointPad comes off because the
            // padding already sets the end ticks in from the plot's edge: a label 60 wide with a
            // pointPad of 10 needs 20 pixels more.
            for (int k : {0, int(values.size()) - 1})
                if (k >= 0 && k < values.size())
                    halfLabel = std::max(halfLabel, metrics.horizontalAdvance(TickLabel(m_x, values[k])) / 2 - look.pointPad);
        }
        // The value labels and the overhang of the first horizontal label lie at different heights
        // and can share this margin, so the larger is enough.
        const qreal left = inner.left() + std::max(sideWidth[0], halfLabel);
        // The last label may reach under the legend or the tags, not beyond the chart.
        const qreal rightEdge = std::min(right - sideWidth[1], inner.right() - halfLabel);
        // However small the area, the plot keeps at least one pixel each way, so the divisions by
        // its width and height hold.
        plot = QRectF(left, top, std::max(rightEdge - left, 1.0), std::max(bottom - top, 1.0));
    }
    layout.plot = plot;
    // The ranges are taken again from the final plot, because the pad depends on its size. X and Y
    // read them, so this has to come before any tick is placed.
    std::tie(layout.xMin, layout.xMax) = PaddedRange(m_x, plot.width(), look.pointPad);
    for (int axis = 0; axis < 2; ++axis)
        if (m_y[axis]) {
            std::tie(layout.yMin[axis], layout.yMax[axis]) = PaddedRange(*m_y[axis], plot.height(), look.pointPad);
            layout.reversed[axis] = m_y[axis]->reversed;
        }

    // The value axes' ticks, labels and titles, left and right of the plot.
    for (int axis = 0; axis < 2; ++axis) {
        if (!m_y[axis])
            continue;
        const ChartAxis& values = *m_y[axis];
        qreal widest = 0;
        const QList<qreal> ticks = TickValues(values, layout.yMin[axis], layout.yMax[axis]);
        for (int k = 0; k < ticks.size(); ++k) {
            const qreal y = layout.Y(ticks[k], axis);
            const QString text = TickLabel(values, ticks[k]);
            const qreal width = metrics.horizontalAdvance(text);
            widest = std::max(widest, width);
            // The extra pixel goes to the side away from the plot, so the text, aligned toward the
            // plot, stays exactly tickGap from its edge.
            const QRectF box = axis == 0 ? QRectF(plot.left() - look.tickGap - width - 1, y - line / 2, width + 1, line)
                                         : QRectF(plot.right() + look.tickGap, y - line / 2, width + 1, line);
            layout.texts.append({box, text, int(Qt::AlignVCenter | (axis == 0 ? Qt::AlignRight : Qt::AlignLeft)),
                                 ChartLayout::Text::Tick});
            layout.ticks.append({y, axis});
        }
        if (!values.title.isEmpty()) {
            const qreal height = axisTitleMetrics.height();
            const qreal x = axis == 0 ? plot.left() - look.tickGap - widest - height * 1.15
                                      : plot.right() + look.tickGap + widest + height * 0.15;
            // The box of a turned title: its width runs along the axis.
            layout.texts.append({QRectF(x, plot.top(), height, plot.height()), values.title, Qt::AlignCenter,
                                 ChartLayout::Text::VerticalTitle});
        }
    }

    // The horizontal axis: as many labels as fit side by side, the last always.
    {
        const QList<qreal> ticks = TickValues(m_x, layout.xMin, layout.xMax);
        QList<ChartLayout::Text> labels;
        for (int k = 0; k < ticks.size(); ++k) {
            const qreal x = layout.X(ticks[k]);
            // The grid line is recorded for each tick, even where the label is dropped below for
            // want of room. Axis -1 marks the horizontal axis, and `at` is then an x; for 0 and 1
            // it is a y.
            layout.ticks.append({x, -1});
            const QString text = TickLabel(m_x, ticks[k]);
            const qreal width = metrics.horizontalAdvance(text) + 1;
            labels.append({QRectF(x - width / 2, plot.bottom() + look.tickGap, width, line), text,
                           int(Qt::AlignHCenter | Qt::AlignTop), ChartLayout::Text::Tick});
        }
        const qreal gap = metrics.horizontalAdvance(QStringLiteral("  "));
        // One step for the whole axis, so that the labels stand evenly.
        int step = 1;
        // Looks for the smallest step at which neighbouring kept labels stand two spaces apart.
        // With boxes 40 wide, ticks 25 apart and a gap of 8, step 1 fails and step 2 fits, as 50
        // is at least 48. If no step fits, the loop ends at the number of labels and only the
        // first is kept.
        for (; step < labels.size(); ++step) {
            bool fits = true;
            for (int k = step; k < labels.size() && fits; k += step)
                fits = labels[k].box.left() >= labels[k - step].box.right() + gap;
            if (fits)
                break;
        }
        QList<int> kept;
        for (int k = 0; k < labels.size(); k += step)
            kept.append(k);
        const int last = int(labels.size()) - 1;
        // With ten labels and step 2, labels 0, 2, 4, 6 and 8 are kept. Label 9 would touch 8, so
        // 8 gives way and 9 is added. An empty list has no last label, hence the first condition.
        if (!kept.isEmpty() && kept.last() != last) {
            // The last test's date wins over the one before it when they would touch.
            if (labels[last].box.left() < labels[kept.last()].box.right() + gap)
                kept.removeLast();
            kept.append(last);
        }
        for (int k : kept)
            layout.texts.append(labels[k]);
        if (xTitle)
            layout.texts.append({QRectF(plot.left(), plot.bottom() + look.tickGap + line * 1.1, plot.width(),
                                        axisTitleMetrics.height()),
                                 m_x.title, Qt::AlignCenter, ChartLayout::Text::AxisTitle});
    }

    // The legend, its entries one under another, in the middle of the plot's height.
    if (legendWidth > 0) {
        const qreal height = entryHeight * qreal(m_series.size());
        const qreal left = inner.right() - legendWidth + line;
        qreal y = plot.center().y() - height / 2;
        for (int k = 0; k < m_series.size(); ++k) {
            // The entry is the area LegendEntryAt tests: it begins a quarter line left of the
            // swatch and ends at the chart's inner right edge. Entries are made for hidden series
            // too, in the order of m_series, so that an index means the same series in both lists.
            const QRectF entry(left - line * 0.25, y, legendWidth - line * 0.75, entryHeight);
            layout.legendEntries.append(entry);
            layout.legendSwatches.append(QRectF(left, y + (entryHeight - swatch) / 2, swatch, swatch));
            ChartLayout::Text text{QRectF(left + swatch + line * 0.4, y, legendWidth - swatch - line * 2, entryHeight),
                                   m_series[k].name, int(Qt::AlignLeft | Qt::AlignVCenter), ChartLayout::Text::Legend, k};
            layout.texts.append(text);
            y += entryHeight;
        }
    }
    return layout;
}

void LineChart::Paint(QPainter& painter, const QRectF& area) const
{
    // Lays the chart out anew at each call, measured for the painter's own device.
    Paint(painter, Layout(area, painter.device()));
}

// The layout must come from this chart with its present axes and series: ticks and legend texts
// carry indexes into m_y and m_series, which are used here unchecked. What is drawn later covers
// what came before, from the panel and grid up to the lines, points and tags.
void LineChart::Paint(QPainter& painter, const ChartLayout& layout) const
{
    const ChartLook& look = m_look;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (look.panel) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(layout.area.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
    const QRectF& plot = layout.plot;

    // The grid, then the plot's edges over it.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(look.gridColour, look.gridWidth));
    for (const ChartLayout::Tick& tick : layout.ticks) {
        const ChartAxis& axis = tick.axis < 0 ? m_x : *m_y[tick.axis];
        if (!axis.grid)
            continue;
        if (tick.axis < 0)
            painter.drawLine(QPointF(tick.at, plot.top()), QPointF(tick.at, plot.bottom()));
        else
            painter.drawLine(QPointF(plot.left(), tick.at), QPointF(plot.right(), tick.at));
    }
    // An invalid axisColour leaves the edges out; the right one is drawn only when there is a
    // second value axis.
    if (look.axisColour.isValid()) {
        painter.setPen(QPen(look.axisColour, look.gridWidth));
        painter.drawLine(plot.bottomLeft(), plot.bottomRight());
        painter.drawLine(plot.topLeft(), plot.bottomLeft());
        if (m_y[1])
            painter.drawLine(plot.topRight(), plot.bottomRight());
    }

    // The texts, each in its face.
    const QFont title = TitleFont(look.font), axisTitle = AxisTitleFont(look.font);
    for (const ChartLayout::Text& text : layout.texts) {
        switch (text.role) {
        case ChartLayout::Text::Title:
            painter.setFont(title);
            painter.setPen(look.ink);
            break;
        case ChartLayout::Text::AxisTitle:
        case ChartLayout::Text::VerticalTitle:
            painter.setFont(axisTitle);
            painter.setPen(look.ink);
            break;
        case ChartLayout::Text::Tick:
            painter.setFont(look.font);
            painter.setPen(look.muted);
            break;
        case ChartLayout::Text::Legend:
            painter.setFont(look.font);
            painter.setPen(m_series[text.series].visible ? look.ink : Faded(look.ink, 0.35));
            break;
        }
        if (text.role == ChartLayout::Text::VerticalTitle) {
            // The origin moves to the box's centre and turns a quarter to the left, so that the
            // title reads upward. Width and height change places: a box 20 by 200 becomes a
            // rectangle from (-100, -10), 200 wide and 20 high. The inner save and restore keep
            // the turn from reaching the texts that follow.
            painter.save();
            painter.translate(text.box.center());
            painter.rotate(-90);
            const QRectF turned(-text.box.height() / 2, -text.box.width() / 2, text.box.height(), text.box.width());
            painter.drawText(turned, text.flags, text.text);
            painter.restore();
        } else {
            painter.drawText(text.box, text.flags, text.text);
        }
    }

    // The legend's swatches, faded for the lines hidden.
    for (int k = 0; k < layout.legendSwatches.size(); ++k) {
        const ChartSeries& series = m_series[k];
        const qreal alpha = series.visible ? 1.0 : 0.25;
        painter.setPen(QPen(Faded(series.colour.darker(140), alpha), 1));
        painter.setBrush(Faded(series.colour, alpha));
        painter.drawRect(layout.legendSwatches[k].adjusted(0.5, 0.5, -0.5, -0.5));
    }

    // The lines: a darker edge under each when asked, the line, its points over it.
    for (const ChartSeries& series : m_series) {
        if (!series.visible || series.points.isEmpty())
            continue;
        QPolygonF points;
        for (const QPointF& value : series.points)
            points.append(layout.Position(value, series.valueAxis));
        QPainterPath path;
        path.addPolygon(points);
        painter.setBrush(Qt::NoBrush);
        // The casing goes under the line, so only the part of its width beyond lineWidth shows, as
        // an edge on both sides.
        if (look.casing.isValid() && look.casingWidth > 0) {
            painter.setPen(QPen(look.casing, look.casingWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(path);
        }
        painter.setPen(QPen(series.colour, look.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(path);
        // A pen of width 0 would still draw a hairline in Qt, so no edge has to mean no pen.
        painter.setPen(look.markerEdgeWidth > 0 ? QPen(look.markerEdge, look.markerEdgeWidth) : QPen(Qt::NoPen));
        painter.setBrush(series.colour);
        for (const QPointF& point : points)
            painter.drawEllipse(point, look.markerRadius, look.markerRadius);
        if (look.tags) {
            // The tag stands right of the plot, level with the series' last point, and is filled
            // with the brush still set for the markers.
            const QRectF square(plot.right() + look.tagGap, points.last().y() - look.tagSize / 2, look.tagSize,
                                look.tagSize);
            painter.setPen(look.markerEdgeWidth > 0 ? QPen(look.markerEdge, look.markerEdgeWidth) : QPen(Qt::NoPen));
            painter.drawRect(square);
            painter.setPen(TextOn(series.colour));
            painter.setFont(TagFont(look.font, look.tagSize));
            painter.drawText(square, Qt::AlignCenter, series.tag);
        }
    }
    painter.restore();
}

std::optional<std::pair<int, int>> LineChart::PointAt(const ChartLayout& layout, QPointF position, qreal reach) const
{
    std::optional<std::pair<int, int>> found;
    // Distances are compared squared, which spares the roots: a reach of 10 gives 100, and a point
    // 6 across and 8 down comes to exactly 100 and still counts. Hidden series cannot be hit. The
    // result is the series' index and then the point's.
    qreal nearest = reach * reach;
    // The last series drawn lies on top: it wins a tie.
    for (int s = 0; s < m_series.size(); ++s) {
        if (!m_series[s].visible)
            continue;
        for (int k = 0; k < m_series[s].points.size(); ++k) {
            const QPointF offset = layout.Position(m_series[s].points[k], m_series[s].valueAxis) - position;
            const qreal distance = QPointF::dotProduct(offset, offset);
            if (distance <= nearest) {
                nearest = distance;
                found = std::pair(s, k);
            }
        }
    }
    return found;
}

int LineChart::LegendEntryAt(const ChartLayout& layout, QPointF position) const
{
    // Hidden series are found as well, since their entries stay in the layout; -1 means that no
    // entry was hit.
    for (int k = 0; k < layout.legendEntries.size(); ++k)
        if (layout.legendEntries[k].contains(position))
            return k;
    return -1;
}

void SetPlacesOverTests(LineChart& chart, const QStringList& testLabels)
{
    ChartAxis tests;
    tests.low = 0;
    // Tests are placed by index, so twelve labels give a span of 0 to 11, and points drawn over
    // this axis need the test's index as their x. An empty list gives 0, not -1, so the span never
    // runs backwards.
    tests.high = qreal(std::max<qsizetype>(testLabels.size() - 1, 0));
    tests.grid = false;
    tests.labels = testLabels;
    chart.SetHorizontalAxis(tests);
    ChartAxis places;
    places.low = 1;
    places.high = 8;
    places.tickAnchor = 1;
    // Place 1 comes at the top, as in a ranking.
    places.reversed = true;
    chart.SetValueAxis(0, places);
}
