/*
 * Draws a series of tests as two charts, the place of each colour and the three indicators, and
 * shows, opens, saves or prints them. SetTests sorts the tests by moment and SetSpacing chooses
 * between equal steps and true dates; both end in Redraw, which replaces the time axes and the
 * lines but keeps the value axes. XOf turns a test's index into its place on the time axis and
 * NearestTest goes the other way for hovering and clicking, so the two must agree. Each axis
 * carries its span as properties, from which PadAxes sets the range whenever the plot area
 * changes. Paint draws the heading and both charts for SaveImage and PrintClick alike.
 */
#include "gui/register/DynamicsView.h"

#include "gui/common/Dialogs.h"
#include "gui/report/RankingStrip.h"
#include "protocol/DocumentFiles.h"
#include "register/StoredTest.h"
#include "report/ReportFile.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSettings>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// The indicators' lines: not card colours, so that they are not read as a colour's place.
const QColor IndicatorColours[3] = {QColor(0x30, 0x40, 0x90), QColor(0x10, 0x90, 0x70), QColor(0xC0, 0x20, 0x40)};

// Indexed by the colour's number in a ranking, 0 to 7, so the order must not change.
const char* const ColourNames[8] = {"серый",  "синий",      "сине-зелёный", "красный",
                                    "жёлтый", "фиолетовый", "коричневый",   "чёрный"};

// In milliseconds, the unit of toMSecsSinceEpoch and so of the date axis's span.
constexpr qint64 Day = 24 * 3600 * 1000;

// SaveImageClick compares the chosen filter with these whole strings to pick the ending, so the
// dialog must be given these same constants.
const QString PngFilter = QStringLiteral("Изображение PNG (*.png)");
const QString PdfFilter = QStringLiteral("Документ PDF (*.pdf)");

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
    // Axes and hover labels alike write numbers as the user's locale does ("0,5").
    chart->setLocalizeNumbers(true);
    // PointText reads this locale back from the chart, which keeps the hover text and the axis
    // labels in one number format.
    chart->setLocale(QLocale());
    auto* view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    // Lets the view receive mouse moves without a button held down, which hovering over a point
    // needs.
    view->setMouseTracking(true);
    return view;
}

// A point's marker and a little more: the space kept free at each end of an axis.
constexpr qreal PadPixels = 7;

// Notes what an axis must show whole: the values from low to high, and at least
// minimumPad beyond either end (PadAxes adds room for the markers).
void SetSpan(QAbstractAxis* axis, qreal low, qreal high, qreal minimumPad)
{
    axis->setProperty("spanLow", low);
    axis->setProperty("spanHigh", high);
    axis->setProperty("spanPad", minimumPad);
}

// Sets each axis's range to its span and enough beyond it that a point's marker at either
// end is drawn whole inside the plot, however large or small the chart is drawn.
void PadAxes(QChart* chart)
{
    // The room for a marker is fixed in pixels while a range is in values, so the padding depends
    // on the plot's present size and is worked out again whenever that changes.
    const QRectF plot = chart->plotArea();
    for (QAbstractAxis* axis : chart->axes()) {
        const qreal low = axis->property("spanLow").toReal(), high = axis->property("spanHigh").toReal();
        const qreal length = axis->orientation() == Qt::Horizontal ? plot.width() : plot.height();
        qreal pad = axis->property("spanPad").toReal();
        // With pad p on both sides, p takes up p × length / (span + 2p) pixels; setting that to 7
        // gives the formula. For a span of 0 to 32 on 238 pixels p is 7 × 32 / 224 = 1, so the
        // range becomes -1 to 33. A plot of 28 pixels or less keeps the minimum pad, which also
        // keeps the divisor above zero.
        if (length > 4 * PadPixels)
            pad = std::max(pad, PadPixels * (high - low) / (length - 2 * PadPixels));
        // A range that is already right within a millionth is left alone. Setting a range may
        // change the labels and with them the plot area, which calls this function again; the test
        // lets that come to rest.
        const qreal close = (high - low + 2 * pad) * 1e-6;
        if (auto* values = qobject_cast<QValueAxis*>(axis)) {
            if (std::abs(values->min() - (low - pad)) > close || std::abs(values->max() - (high + pad)) > close)
                values->setRange(low - pad, high + pad);
        } else if (auto* time = qobject_cast<QDateTimeAxis*>(axis)) {
            // The date axis counts whole milliseconds, so its ends are compared with a tolerance
            // of one millisecond instead of a share of the span.
            const QDateTime from = QDateTime::fromMSecsSinceEpoch(qint64(low - pad));
            const QDateTime to = QDateTime::fromMSecsSinceEpoch(qint64(high + pad));
            if (std::abs(time->min().msecsTo(from)) > 1 || std::abs(time->max().msecsTo(to)) > 1)
                time->setRange(from, to);
        }
    }
}

// A value axis from low to high (padded by PadAxes) whose ticks stand at low + k × interval.
QValueAxis* PaddedAxis(qreal low, qreal high, qreal minimumPad, qreal interval, const QString& format,
                       const QString& title)
{
    auto* axis = new QValueAxis;
    SetSpan(axis, low, high, minimumPad);
    // A first range that holds until PadAxes knows the size of the plot.
    axis->setRange(low - minimumPad, high + minimumPad);
    axis->setTickType(QValueAxis::TicksDynamic);
    // Anchored at low and not at the padded start: the place axis runs from 0.5 to 8.5, yet its
    // ticks stand at 1, 2 and so on to 8.
    axis->setTickAnchor(low);
    axis->setTickInterval(interval);
    axis->setLabelFormat(format);
    axis->setTitleText(title);
    return axis;
}

// The text of a write error, in words: what stands in the way and what to do.
QString SaveProblem(const QString& path)
{
    // Looks at the disk after the failure and names the first obstacle found: a missing folder,
    // then missing write permission, then the general case. An existing file that cannot be
    // written is reported under the folder's permission too.
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    QString cause;
    if (!folder.exists())
        cause = QStringLiteral("папки «%1» нет").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    else if (!folder.isWritable() || (file.exists() && !file.isWritable()))
        cause = QStringLiteral("нет права записи в папку «%1»").arg(QDir::toNativeSeparators(folder.absoluteFilePath()));
    else
        cause = QStringLiteral("запись не удалась: возможно, диск заполнен или недоступен");
    return QStringLiteral("Не удалось сохранить изображение «%1»: %2. Выберите другую папку или освободите место на диске.")
        .arg(QDir::toNativeSeparators(file.absoluteFilePath()), cause);
}

} // namespace

DynamicsPoint DynamicsPointOf(const StoredTest& test)
{
    return {test.id, test.LocalMoment(), test.Ranking()};
}

// The colour must be 0 to 7, as it indexes the names unchecked. The result is also the series'
// name and thus the key under which Redraw and ToggleLine remember a hidden line.
QString ColourLegendName(int colour)
{
    return QStringLiteral("%1 %2").arg(colour).arg(QString::fromUtf8(ColourNames[colour]));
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
    for (QChart* chart : {m_places, m_indicators})
        connect(chart, &QChart::plotAreaChanged, this, [chart] { PadAxes(chart); });
    // Tall enough for the legend's eight entries and the indicators' scale unabridged; on a
    // smaller screen the window scrolls instead.
    const int line = fontMetrics().height();
    m_placesView->setMinimumHeight(16 * line);
    m_indicatorsView->setMinimumHeight(11 * line);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("DynamicsStatus"));
    m_status->setWordWrap(true);
    m_status->setText(QStringLiteral("Наведите указатель на точку, чтобы увидеть тест; щелчок открывает его. "
                                     "Щелчок по цвету в легенде скрывает и показывает его линию."));

    // Integers as "%.0f": with localised numbers the charts leave "%d" labels empty.
    m_placeAxis = PaddedAxis(1, 8, 0.5, 1, QStringLiteral("%.0f"), QStringLiteral("место"));
    m_placeAxis->setReverse(true);
    m_places->addAxis(m_placeAxis, Qt::AlignLeft);
    m_marks = PaddedAxis(0, 32, 0, 8, QStringLiteral("%.0f"), QStringLiteral("СО, тревога"));
    m_indicators->addAxis(m_marks, Qt::AlignLeft);
    // No minimum pad here or on the left scale: neither needs more than the marker's room, which
    // PadAxes adds.
    m_coefficient = PaddedAxis(0, 5, 0, 1, QStringLiteral("%.1f"), QStringLiteral("ВК"));
    // The right scale has five steps and the left one four, so their grid lines would not
    // coincide; the left one's alone are drawn.
    m_coefficient->setGridLineVisible(false);
    m_indicators->addAxis(m_coefficient, Qt::AlignRight);

    // How the tests stand along the time axis, and what can be done with the picture.
    m_byNumber = new QRadioButton(QStringLiteral("по номеру теста"), this);
    m_byNumber->setObjectName(QStringLiteral("DynamicsByNumber"));
    m_byNumber->setToolTip(QStringLiteral("Тесты на равном расстоянии друг от друга, по порядку"));
    m_byDate = new QRadioButton(QStringLiteral("по дате"), this);
    m_byDate->setObjectName(QStringLiteral("DynamicsByDate"));
    m_byDate->setToolTip(QStringLiteral("Каждый тест в день и час, когда он пройден"));
    m_byNumber->setChecked(true);
    auto* spacing = new QButtonGroup(this);
    spacing->addButton(m_byNumber);
    spacing->addButton(m_byDate);
    // Connecting one button of the exclusive pair is enough, since it toggles on every change of
    // choice.
    connect(m_byDate, &QRadioButton::toggled, this, [this](bool byDate) { SetSpacing(byDate ? ByDate : ByNumber); });
    auto* save = new QPushButton(QStringLiteral("Сохранить изображение…"), this);
    save->setObjectName(QStringLiteral("DynamicsSave"));
    connect(save, &QPushButton::clicked, this, &DynamicsView::SaveImageClick);
    auto* print = new QPushButton(QStringLiteral("Печать…"), this);
    print->setObjectName(QStringLiteral("DynamicsPrint"));
    connect(print, &QPushButton::clicked, this, &DynamicsView::PrintClick);

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Тесты по оси времени:"), this));
    controls->addWidget(m_byNumber);
    controls->addWidget(m_byDate);
    controls->addStretch(1);
    controls->addWidget(save);
    controls->addWidget(print);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(controls);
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

// The order set here is relied on elsewhere: a test's number is its position plus one,
// MakeTimeAxis takes the first and last test as the ends, and NearestTest searches by halving.
// Tests of the same moment keep the order in which they were given.
void DynamicsView::SetTests(QList<DynamicsPoint> tests)
{
    std::stable_sort(tests.begin(), tests.end(),
                     [](const DynamicsPoint& a, const DynamicsPoint& b) { return a.moment < b.moment; });
    m_tests = std::move(tests);
    Redraw();
}

void DynamicsView::SetSpacing(Spacing spacing)
{
    if (spacing == m_spacing)
        return;
    // Set before the button is checked: checking it emits toggled, which calls this method again,
    // and that call must find the spacing equal and return, or everything would be drawn twice.
    m_spacing = spacing;
    (spacing == ByDate ? m_byDate : m_byNumber)->setChecked(true);
    Redraw();
}

// Numbers start at 1, as on the axis. Milliseconds since the epoch fit a double exactly, so no
// moment is shifted by the conversion.
qreal DynamicsView::XOf(int index) const
{
    return m_spacing == ByNumber ? qreal(index + 1) : qreal(m_tests.at(index).moment.toMSecsSinceEpoch());
}

// Makes a new axis at each call, because an axis belongs to one chart and Redraw needs one for
// each of the two.
QAbstractAxis* DynamicsView::MakeTimeAxis() const
{
    const int count = int(m_tests.size());
    if (m_spacing == ByNumber) {
        // About a dozen numbers at most, at 1, 2, 5, 10, 20 … apart.
        int interval = 1;
        // The interval grows while more than 12 steps of it would be needed. For 30 tests it
        // becomes 2 (30 > 12), then 5 (30 > 24), and stays there as 30 is not above 60; the ticks
        // stand at 1, 6, 11 up to 26.
        for (int step : {2, 5, 10, 20, 50, 100, 200, 500})
            if (count > 12 * interval)
                interval = step;
        // Without tests the span is 1 to 1, and the half step on either side still gives the axis
        // a range with a width.
        auto* axis = PaddedAxis(1, std::max(count, 1), 0.5, interval, QStringLiteral("%.0f"), QStringLiteral("номер теста"));
        return axis;
    }
    // One test has no span of time: the axis then shows a day either side of it.
    qint64 first = 0, last = Day;
    // Without tests the axis keeps the one-day span set above, so its range is never empty.
    if (!m_tests.isEmpty()) {
        first = m_tests.first().moment.toMSecsSinceEpoch();
        last = m_tests.last().moment.toMSecsSinceEpoch();
    }
    const qint64 pad = first == last ? Day : 0;
    auto* axis = new QDateTimeAxis;
    // Up to three days the labels show the hour, beyond that the year. A single test spans 0 + 2
    // days and so shows the hour.
    axis->setFormat(last - first + 2 * pad > 3 * Day ? QStringLiteral("dd.MM.yy") : QStringLiteral("dd.MM hh:mm"));
    SetSpan(axis, qreal(first), qreal(last), qreal(pad));
    axis->setRange(QDateTime::fromMSecsSinceEpoch(first - pad), QDateTime::fromMSecsSinceEpoch(last + pad));
    // The ticks divide the range evenly and need not fall on a test; two mark the ends, and seven
    // at most keep the labels from crowding.
    axis->setTickCount(std::clamp(count, 2, 7));
    axis->setTitleText(QStringLiteral("дата"));
    return axis;
}

// removeAxis gives the axis back to the caller, so it is deleted here, while addAxis makes the
// chart the owner of the new one. The value axes are vertical and are not touched.
void DynamicsView::ReplaceTimeAxis(QChart* chart, QAbstractAxis* axis)
{
    for (QAbstractAxis* old : chart->axes(Qt::Horizontal)) {
        chart->removeAxis(old);
        delete old;
    }
    chart->addAxis(axis, Qt::AlignBottom);
}

void DynamicsView::Redraw()
{
    // The value axes stay; the time axis and the lines are drawn anew.
    m_places->removeAllSeries();
    // This destroys the series and their legend entries, which is why hidden lines are remembered
    // by name in m_hidden and not by pointer.
    m_indicators->removeAllSeries();
    QAbstractAxis* placesTime = MakeTimeAxis();
    QAbstractAxis* indicatorsTime = MakeTimeAxis();
    ReplaceTimeAxis(m_places, placesTime);
    ReplaceTimeAxis(m_indicators, indicatorsTime);
    QValueAxis* placeAxis = m_placeAxis;
    QValueAxis* marks = m_marks;
    QValueAxis* coefficient = m_coefficient;

    // The series must have its name before this call, since the name decides whether it is shown.
    // Axes are attached after it, because a series can be attached to an axis only once it is in
    // the chart.
    const auto add = [this](QChart* chart, QLineSeries* series, const QColor& colour, const QList<QPointF>& points) {
        QPen pen(colour);
        pen.setWidth(2);
        series->setPen(pen);
        series->setColor(colour);
        series->replace(points);
        chart->addSeries(series);
        Watch(series);
        series->setVisible(!m_hidden.contains(series->name()));
    };

    // Places: eight lines in the colours themselves, place 1 at the top.
    for (int colour = 0; colour < 8; ++colour) {
        auto* series = new QLineSeries;
        series->setName(ColourLegendName(colour));
        QList<QPointF> points;
        points.reserve(m_tests.size());
        for (int k = 0; k < m_tests.size(); ++k) {
            const ColourRanking& ranking = m_tests[k].ranking;
            // The position counted from 0, hence the + 1 below: in the ranking 3 4 2 5 1 6 0 7
            // colour 2 is at position 2 and gets place 3. This expects each colour to occur in the
            // ranking.
            const auto place = std::find(ranking.begin(), ranking.end(), colour) - ranking.begin();
            points.append(QPointF(XOf(k), qreal(place + 1)));
        }
        add(m_places, series, CardColour(colour), points);
        series->attachAxis(placesTime);
        series->attachAxis(placeAxis);
    }

    // Indicators: SD and anxiety on the left scale (0-32), VK on the right (0-5).
    for (int kind = 0; kind < 3; ++kind) {
        auto* series = new QLineSeries;
        series->setName(IndicatorCode(IndicatorKind(kind)));
        QList<QPointF> points;
        for (int k = 0; k < m_tests.size(); ++k) {
            // When no indicators can be computed, those of an empty Indicators are drawn, so the
            // line keeps one point for every test. PointText leaves the indicators out of such a
            // test's text.
            const Indicators found = ComputeIndicators(m_tests[k].ranking).value_or(Indicators{});
            const qreal value = kind == DeviationIndicator ? found.deviation
                                : kind == VegetativeIndicator ? found.Vegetative()
                                                              : found.anxiety;
            points.append(QPointF(XOf(k), value));
        }
        add(m_indicators, series, IndicatorColours[kind], points);
        series->attachAxis(indicatorsTime);
        series->attachAxis(kind == VegetativeIndicator ? coefficient : marks);
    }

    // Called directly because the new time axes need their padding even when the plot area has
    // kept its size and emits no signal.
    PadAxes(m_places);
    PadAxes(m_indicators);

    // A click on a legend entry hides or shows its line; the entry stays, greyed while hidden.
    for (QChart* chart : {m_places, m_indicators})
        for (QLegendMarker* marker : chart->legend()->markers()) {
            auto* series = qobject_cast<QXYSeries*>(marker->series());
            // Connected at each redraw, as the entries were made anew together with their series.
            connect(marker, &QLegendMarker::clicked, this, [this, series] { ToggleLine(series); });
            if (!series->isVisible()) {
                marker->setVisible(true);
                QColor grey = marker->labelBrush().color();
                grey.setAlphaF(0.35);
                marker->setLabelBrush(grey);
            }
        }
}

// Takes the present state from the series itself and notes the change in m_hidden, so that the
// next Redraw, after new tests or another spacing, leaves the line as the person set it.
void DynamicsView::ToggleLine(QXYSeries* series)
{
    const bool hide = series->isVisible();
    if (hide)
        m_hidden.insert(series->name());
    else
        m_hidden.remove(series->name());
    series->setVisible(!hide);
    // Hiding a series hides its legend entry too: it stays, so that it can be clicked again.
    for (QChart* chart : {m_places, m_indicators})
        for (QLegendMarker* marker : chart->legend()->markers(series)) {
            marker->setVisible(true);
            QColor ink = marker->labelBrush().color();
            ink.setAlphaF(hide ? 0.35 : 1.0);
            marker->setLabelBrush(ink);
            QBrush swatch = marker->brush();
            QColor fill = swatch.color();
            fill.setAlphaF(hide ? 0.25 : 1.0);
            swatch.setColor(fill);
            marker->setBrush(swatch);
        }
}

// Gives the index of the test closest to a position on the time axis, the reverse of XOf, or -1
// when there are no tests.
int DynamicsView::NearestTest(qreal x) const
{
    if (m_tests.isEmpty())
        return -1;
    // Rounds to the nearest number and takes 1 off: 3.4 gives index 2. Positions in the padding
    // beyond either end are held to the first or last test.
    if (m_spacing == ByNumber)
        return std::clamp(int(std::lround(x)) - 1, 0, int(m_tests.size()) - 1);
    // Finds the first test at or after x; the nearest is either that one or the one before it.
    const auto after = std::lower_bound(m_tests.begin(), m_tests.end(), x, [](const DynamicsPoint& p, qreal t) {
        return qreal(p.moment.toMSecsSinceEpoch()) < t;
    });
    int index = int(after - m_tests.begin());
    if (index == m_tests.size())
        return index - 1;
    // With tests at 10:00 and 14:00, 11:00 goes to the earlier one (1 hour against 3). At 12:00
    // the distances are equal and the later one is kept.
    if (index > 0 && x - XOf(index - 1) < XOf(index) - x)
        --index;
    return index;
}

// The number is the test's position by date plus one, the same as on the number axis, also while
// the chart is spaced by date.
QString DynamicsView::PointText(int index) const
{
    const DynamicsPoint& test = m_tests.at(index);
    const QLocale locale = m_places->locale(); // the axes' own
    QString text = QStringLiteral("Тест %1 — %2 — ряд %3")
                       .arg(locale.toString(index + 1), test.moment.toString(QStringLiteral("dd.MM.yyyy hh:mm")),
                            Ranking(test.ranking));
    // Tests whose ranking yields no indicators end with the ranking.
    if (const std::optional<Indicators> found = ComputeIndicators(test.ranking))
        text += QStringLiteral("; СО %1, ВК %2, тревога %3")
                    .arg(locale.toString(found->deviation))
                    .arg(found->VegetativeText(locale.decimalPoint().front()))
                    .arg(locale.toString(found->anxiety));
    return text;
}

void DynamicsView::Hovered(const QPointF& point, bool state)
{
    // Leaving the line hides the tooltip, but the status label keeps the last test's text, where
    // it can still be read.
    if (!state) {
        QToolTip::hideText();
        return;
    }
    // The point is where the pointer met the line, which may lie between two tests, so it is
    // brought to the nearest one.
    const int index = NearestTest(point.x());
    if (index < 0)
        return;
    const QString text = PointText(index);
    m_status->setText(text);
    QToolTip::showText(QCursor::pos(), text, this);
}

void DynamicsView::Clicked(const QPointF& point)
{
    // Goes through the same search as hovering, so the test opened is the one the tooltip has
    // named.
    const int index = NearestTest(point.x());
    if (index >= 0)
        emit testActivated(m_tests[index].id);
}

// Works in the painter's logical units; callers set the device's scale beforehand and pass the
// area in those units.
void DynamicsView::Paint(QPainter& painter, const QRectF& area) const
{
    // The charts keep the proportions they have on screen, scaled to the area's width.
    const QSizeF places = m_placesView->size(), indicators = m_indicatorsView->size();
    const QString heading = m_subject.isEmpty() ? QStringLiteral("Динамика") : QStringLiteral("Динамика: ") + m_subject;
    QFont font = painter.font();
    font.setPointSizeF(14);
    painter.setFont(font);
    const qreal headingHeight = painter.fontMetrics().height() * 1.6;
    painter.setPen(Qt::black);
    painter.drawText(QRectF(area.left(), area.top(), area.width(), headingHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     heading);
    const qreal totalHeight = places.height() + indicators.height();
    // The smaller of the two ratios, so that both charts fit in width and height. For charts 800
    // wide and 500 high together, an area of 1000 by 540 with a heading of 40 gives min(1.25, 1) =
    // 1. The lower bounds of 1 prevent a division by zero for views without a size.
    const qreal scale = std::min(area.width() / std::max(places.width(), 1.0),
                                 (area.height() - headingHeight) / std::max(totalHeight, 1.0));
    const QRectF first(area.left(), area.top() + headingHeight, places.width() * scale, places.height() * scale);
    const QRectF second(area.left(), first.bottom(), indicators.width() * scale, indicators.height() * scale);
    m_placesView->render(&painter, first, QRect(), Qt::KeepAspectRatio);
    m_indicatorsView->render(&painter, second, QRect(), Qt::KeepAspectRatio);
}

// Builds the whole picture in memory first and writes it in one go afterwards. The path's ending
// decides the format: pdf in any case gives a PDF, anything else a PNG. Returns an empty string on
// success, else the message to show.
QString DynamicsView::SaveImage(const QString& path) const
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    if (QFileInfo(path).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0) {
        QPdfWriter pdf(&out);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        pdf.setResolution(150);
        pdf.setTitle(m_subject.isEmpty() ? QStringLiteral("Динамика") : QStringLiteral("Динамика: ") + m_subject);
        pdf.setCreator(QStringLiteral("Tintoral"));
        // Destroyed at the end of this block before pdf, which completes the document in the
        // buffer before out is closed.
        QPainter painter(&pdf);
        // Drawn at the screen's size and scaled to the page, so fonts keep their proportion.
        const QRect page = pdf.pageLayout().paintRectPixels(pdf.resolution());
        // Turns pages into units of 96 to the inch: at 150 dots the scale is 1.5625, so the 273 mm
        // between the side margins, about 1612 dots, become about 1032 units.
        const qreal scale = pdf.resolution() / 96.0;
        painter.scale(scale, scale);
        Paint(painter, QRectF(0, 0, page.width() / scale, page.height() / scale));
    } else {
        // Room for the heading, which Paint measures by its font. Should that come out higher than
        // 40, Paint shrinks the charts a little and they still fit.
        const qreal heading = 40;
        const QSize logical(m_placesView->width(),
                            int(heading) + m_placesView->height() + m_indicatorsView->height());
        // Twice the pixels with a ratio of 2: drawing goes on in screen units, and a view 800 wide
        // gives a sharper image of 1600 pixels.
        QImage image(logical * 2, QImage::Format_RGB32);
        image.setDevicePixelRatio(2);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        Paint(painter, QRectF(QPointF(0, 0), QSizeF(logical)));
        // Painting has to be finished before the image is encoded.
        painter.end();
        image.save(&out, "PNG");
    }
    out.close();

    QSaveFile file(QFileInfo(path).absoluteFilePath());
    // Each step runs only if the one before it succeeded. The bytes replace the file at commit, so
    // a failure on the way leaves an existing file as it was.
    if (!OpenPrivately(file) || !WriteEveryByte(file, bytes).isEmpty() || !file.commit()) {
        file.cancelWriting();
        return SaveProblem(path);
    }
    return {};
}

void DynamicsView::SaveImageClick()
{
    QSettings settings;
    QFileDialog dialog(this, QStringLiteral("Сохранить изображение динамики"));
    dialog.setObjectName(QStringLiteral("DlgDynamicsImage"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({PngFilter, PdfFilter});
    dialog.setDirectory(SaveFolder(settings));
    dialog.selectFile(SuggestedFileName(QStringLiteral("Динамика ") + m_subject, QDate::currentDate(),
                                        QStringLiteral("png")));
    // Keeps the ending the dialog adds in step with the type chosen; png is set below for the case
    // that the type is never changed.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter == PdfFilter ? QStringLiteral("pdf") : QStringLiteral("png"));
    });
    dialog.setDefaultSuffix(QStringLiteral("png"));
    QString path = AppDialogs().AskFileName(dialog);
    if (path.isEmpty())
        return;
    // A name typed without either ending takes the chosen type's.
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Any other ending is kept and added to: a name ending in .jpg becomes .jpg.png. A typed png
    // or pdf wins over the chosen type, as SaveImage goes by the ending.
    if (suffix != QStringLiteral("png") && suffix != QStringLiteral("pdf"))
        path += dialog.selectedNameFilter() == PdfFilter ? QStringLiteral(".pdf") : QStringLiteral(".png");
    const QString problem = SaveImage(path);
    if (!problem.isEmpty()) {
        AppDialogs().Message(QMessageBox::Warning, QStringLiteral("Изображение не сохранено"), problem,
                             QMessageBox::Ok, this);
        return;
    }
    // Reached after a successful save alone, so a folder that refused the file is not offered next
    // time.
    RememberSaveFolder(settings, path);
}

void DynamicsView::PrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(QStringLiteral("Динамика ") + m_subject);
    if (!AppDialogs().SetUpPrinter(printer, this))
        return;
    QPainter painter;
    // Fails when the printer does not take the job. The message names the printer, or the output
    // file when the printer has no name.
    if (!painter.begin(&printer)) {
        AppDialogs().Message(QMessageBox::Warning, QStringLiteral("Печать не удалась"),
                             QStringLiteral("Принтер «%1» не принял задание. Проверьте, что он включён и подключён, "
                                            "и попробуйте снова.")
                                 .arg(printer.printerName().isEmpty() ? printer.outputFileName() : printer.printerName()),
                             QMessageBox::Ok, this);
        return;
    }
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The same conversion as for the PDF: at 600 dots to the inch the scale is 6.25, so the layout
    // does not depend on the printer's resolution.
    const qreal scale = printer.resolution() / 96.0;
    painter.scale(scale, scale);
    // The job ends when painter is destroyed on return; it is declared after printer and therefore
    // goes first.
    Paint(painter, QRectF(0, 0, page.width() / scale, page.height() / scale));
}
