// The chart of the program's own, headless: where its labels and points fall once laid out.
#include "chart/LineChart.h"

#include <QDateTime>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

std::string S(const QString& text) { return text.toStdString(); }

// A chart of `count` tests by number, each labelled with its date as the protocol labels them.
LineChart Course(int count)
{
    LineChart chart;
    chart.Look().font.setPixelSize(14);
    QStringList dates;
    const QDate first(2024, 1, 1);
    for (int k = 0; k < count; ++k)
        dates.append(first.addDays(9 * k).toString(QStringLiteral("dd.MM.yy")));
    SetPlacesOverTests(chart, dates);
    ChartSeries line;
    line.name = QStringLiteral("0 серый");
    line.tag = QStringLiteral("0");
    line.colour = Qt::gray;
    for (int k = 0; k < count; ++k)
        line.points.append(QPointF(k, 1 + k % 8));
    chart.SetSeries({line});
    return chart;
}

// The labels under the plot, left to right.
QList<ChartLayout::Text> Underneath(const ChartLayout& layout)
{
    QList<ChartLayout::Text> labels;
    for (const ChartLayout::Text& text : layout.texts)
        if (text.role == ChartLayout::Text::Tick && text.box.top() >= layout.plot.bottom())
            labels.append(text);
    std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.box.left() < b.box.left(); });
    return labels;
}

struct Width {
    int tests;
    qreal width;
    bool legend, tags;
};

class Labels : public ::testing::TestWithParam<Width> {};

// However many tests and however narrow the chart: the dates under it never run into one
// another or out of the chart, the first and the last test keep theirs, and so does every
// test when there is room.
TEST_P(Labels, UnderThePlotNeverOverlapAndKeepTheFirstAndLast)
{
    const Width c = GetParam();
    LineChart chart = Course(c.tests);
    chart.Look().legend = c.legend;
    chart.Look().tags = c.tags;
    const QRectF area(10, 20, c.width, 300);
    const ChartLayout layout = chart.Layout(area);
    const QList<ChartLayout::Text> labels = Underneath(layout);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first().text, chart.HorizontalAxis().labels.first());
    EXPECT_EQ(labels.last().text, chart.HorizontalAxis().labels.last());
    for (int k = 0; k < labels.size(); ++k) {
        EXPECT_TRUE(area.contains(labels[k].box)) << S(labels[k].text);
        if (k > 0) {
            EXPECT_LT(labels[k - 1].box.right(), labels[k].box.left()) << S(labels[k - 1].text) << " " << S(labels[k].text);
        }
    }
    if (c.tests <= 5) {
        EXPECT_EQ(labels.size(), c.tests);
    }
    // Each point whole inside the plot, the plot inside the chart.
    EXPECT_TRUE(area.contains(layout.plot));
    for (const QPointF& value : chart.Series().first().points) {
        const QPointF at = layout.Position(value, 0);
        const qreal r = chart.Look().markerRadius;
        EXPECT_TRUE(layout.plot.contains(QRectF(at - QPointF(r, r), QSizeF(2 * r, 2 * r)))) << value.x();
    }
}

INSTANTIATE_TEST_SUITE_P(Chart, Labels,
                         ::testing::Values(Width{1, 400, true, false}, Width{2, 300, false, true},
                                           Width{5, 700, false, true}, Width{30, 700, false, true},
                                           Width{30, 250, true, false}, Width{200, 900, true, false}));

// Moments are written in the clock the axis names (the subject's), not the machine's.
TEST(Chart, MomentsAreWrittenInTheAxissClock)
{
    LineChart chart;
    ChartAxis time;
    time.kind = ChartAxis::Moments;
    time.timeFormat = QStringLiteral("dd.MM hh:mm");
    time.utcOffsetSeconds = 3 * 3600;
    const QDateTime first(QDate(2024, 1, 10), QTime(22, 30), Qt::UTC);
    time.low = qreal(first.toMSecsSinceEpoch());
    time.high = qreal(first.addSecs(4 * 3600).toMSecsSinceEpoch());
    time.tickCount = 3;
    chart.SetHorizontalAxis(time);
    QStringList shown;
    for (const ChartLayout::Text& text : Underneath(chart.Layout(QRectF(0, 0, 600, 300))))
        shown.append(text.text);
    EXPECT_EQ(S(shown.join(u'|')), "11.01 01:30|11.01 03:30|11.01 05:30");
}

// The pointer finds the nearest point within reach, never one of a hidden line.
TEST(Chart, APointIsFoundWithinReachAndNotOnAHiddenLine)
{
    LineChart chart = Course(4);
    ChartSeries above = chart.Series().first();
    above.name = QStringLiteral("1 синий");
    QList<ChartSeries> lines = {chart.Series().first(), above};
    chart.SetSeries(lines);
    const ChartLayout layout = chart.Layout(QRectF(0, 0, 600, 300));
    const QPointF at = layout.Position(lines[0].points[2], 0);

    EXPECT_EQ(chart.PointAt(layout, at + QPointF(3, -2), 6), std::optional(std::pair(1, 2))) << "the line drawn on top";
    chart.SetSeriesVisible(1, false);
    EXPECT_EQ(chart.PointAt(layout, at + QPointF(3, -2), 6), std::optional(std::pair(0, 2)));
    EXPECT_EQ(chart.PointAt(layout, at + QPointF(7, 0), 6), std::nullopt);
    chart.SetSeriesVisible(0, false);
    EXPECT_EQ(chart.PointAt(layout, at, 6), std::nullopt);
    // The legend entry of a hidden line still answers a click.
    ASSERT_EQ(layout.legendEntries.size(), 2);
    EXPECT_EQ(chart.LegendEntryAt(layout, layout.legendEntries[1].center()), 1);
    EXPECT_EQ(chart.LegendEntryAt(layout, layout.plot.center()), -1);
}

} // namespace

int main(int argc, char** argv)
{
    // Laid out with fonts, which need a QGuiApplication; nothing is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
