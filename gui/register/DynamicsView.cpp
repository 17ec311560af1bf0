/*
 * Draws one subject's tests as two line charts over the same time axis, and lets the user hover,
 * open, hide, save and print them. SetTests sorts the tests by moment and Redraw gives each line
 * one point per test in that order, so the point index a chart reports is also an index into
 * m_tests. The spacing and the names of hidden lines outlive a redraw, and Redraw reads both.
 * Saving and printing share Paint, which lays out copies of the charts on whatever device it is
 * given.
 */
#include "gui/register/DynamicsView.h"

#include "cards/CardColours.h"
#include "gui/common/ChartView.h"
#include "gui/common/Dialogs.h"
#include "gui/common/FailureMessage.h"
#include "gui/report/RankingStrip.h"
#include "protocol/DocumentFiles.h"
#include "register/StoredTest.h"
#include "report/ReportFile.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The indicators' lines: not card colours, so that they are not read as a colour's place.
const QColor IndicatorColours[3] = {QColor(0x30, 0x40, 0x90), QColor(0x10, 0x90, 0x70), QColor(0xC0, 0x20, 0x40)};

// In milliseconds, the unit of toMSecsSinceEpoch, which the date axis uses.
constexpr qint64 Day = 24 * 3600 * 1000;

// The save dialog's chosen filter is compared with these whole strings, so the list it offers has
// to be built from the same constants.
const QString PngFilter = QStringLiteral("Изображение PNG (*.png)");
const QString PdfFilter = QStringLiteral("Документ PDF (*.pdf)");

QString Ranking(const ColourRanking& ranking)
{
    QStringList digits;
    for (int colour : ranking)
        digits.append(QString::number(colour));
    return digits.join(u' ');
}

// A value axis from low to high whose ticks stand at low + k × interval, padded by at least
// minimumPad and by what a point at either end needs to be drawn whole.
ChartAxis ValueAxis(qreal low, qreal high, qreal minimumPad, qreal interval, int decimals, const QString& title)
{
    ChartAxis axis;
    axis.low = low;
    axis.high = high;
    axis.minimumPad = minimumPad;
    // With low 1 and interval 5 the ticks stand at 1, 6, 11 …, so the first test has one.
    axis.tickAnchor = low;
    axis.tickInterval = interval;
    axis.decimals = decimals;
    axis.title = title;
    return axis;
}

ChartView* MakeView(const QString& name, const QString& title, QWidget* parent)
{
    auto* view = new ChartView(parent);
    view->setObjectName(name);
    view->Chart().SetTitle(title);
    // Axes and hover lines alike write numbers as the user's locale does ("0,5").
    view->Chart().SetLocale(QLocale());
    return view;
}

} // namespace

DynamicsPoint DynamicsPointOf(const StoredTest& test)
{
    return {test.id, test.LocalMoment(), test.Ranking()};
}

// The text is also the key under which a hidden line is remembered, so it must differ from colour
// to colour; the leading number sees to that.
QString ColourLegendName(int colour)
{
    return QStringLiteral("%1 %2").arg(colour).arg(ColourName(colour));
}


DynamicsView::DynamicsView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DynamicsView"));
    m_placesView = MakeView(QStringLiteral("DynamicsPlaces"), QStringLiteral("Место каждого цвета"), this);
    m_indicatorsView = MakeView(QStringLiteral("DynamicsIndicators"), QStringLiteral("Показатели"), this);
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

    // The value axes stay; the time axis and the lines are drawn anew with the tests.
    ChartAxis places = ValueAxis(1, 8, 0.5, 1, 0, QStringLiteral("место"));
    places.reversed = true;
    m_placesView->Chart().SetValueAxis(0, places);
    m_indicatorsView->Chart().SetValueAxis(0, ValueAxis(0, 32, 0, 8, 0, QStringLiteral("СО, тревога")));
    ChartAxis coefficient = ValueAxis(0, 5, 0, 1, 1, QStringLiteral("ВК"));
    // The left scale has four steps (0, 8 … 32) and this one five, so a second grid would not line
    // up with the first.
    coefficient.grid = false;
    m_indicatorsView->Chart().SetValueAxis(1, coefficient);
    for (ChartView* view : {m_placesView, m_indicatorsView}) {
        connect(view, &ChartView::pointHovered, this,
                [this, view](int series, int index) { Hovered(*view, series, index); });
        connect(view, &ChartView::hoverLeft, this, [] { QToolTip::hideText(); });
        // The line's number is ignored: point k belongs to test k in every line of both charts.
        connect(view, &ChartView::pointClicked, this, [this](int, int index) {
            if (index >= 0 && index < m_tests.size())
                emit testActivated(m_tests[index].id);
        });
        connect(view, &ChartView::seriesToggled, this,
                [this, view](int series, bool visible) { ToggleLine(view->Chart(), series, visible); });
    }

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
    // Listening to one button is enough: the group is exclusive, so choosing either one toggles
    // this one on or off.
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
    // Spare height is shared 3 to 2, close to the 16 to 11 of the minimum heights.
    layout->addWidget(m_placesView, 3);
    layout->addWidget(m_indicatorsView, 2);
    layout->addWidget(m_status);
    // Even without tests this gives both charts a time axis and their named, empty lines.
    Redraw();
}

void DynamicsView::SetTests(QList<DynamicsPoint> tests)
{
    // Stable, so that tests of the same moment keep the order they came in. XOf's numbering, the
    // binary search in NearestTest and the first and last moments in Redraw all rely on this
    // order.
    std::stable_sort(tests.begin(), tests.end(),
                     [](const DynamicsPoint& a, const DynamicsPoint& b) { return a.moment < b.moment; });
    m_tests = std::move(tests);
    Redraw();
}

void DynamicsView::SetSpacing(Spacing spacing)
{
    // Also ends the call that comes back from the button's toggled signal when the spacing is set
    // from code.
    if (spacing == m_spacing)
        return;
    // Set before the button is checked: checking it can call this method again, and the test above
    // must already see the new value.
    m_spacing = spacing;
    (spacing == ByDate ? m_byDate : m_byNumber)->setChecked(true);
    Redraw();
}

// By number the test at index 0 stands at 1; by date the value is milliseconds since the epoch,
// and the index must then be a valid one.
qreal DynamicsView::XOf(int index) const
{
    return m_spacing == ByNumber ? qreal(index + 1) : qreal(m_tests.at(index).moment.toMSecsSinceEpoch());
}

// Builds the time axis and all eleven lines from m_tests, m_spacing and m_hidden. Whatever changes
// one of the first two has to call it; a legend click only records the name for the next time.
void DynamicsView::Redraw()
{
    const int count = int(m_tests.size());
    ChartAxis time;
    if (m_spacing == ByNumber) {
        // About a dozen numbers at most, at 1, 2, 5, 10, 20 … apart.
        int interval = 1;
        // Each step is taken while the tests exceed twelve of the current interval. For 30 tests:
        // 30 > 12 gives 2, 30 > 24 gives 5, and 30 is not over 60, so it stays 5. Beyond 6000
        // tests the interval remains 500 and the numbers grow more than a dozen.
        for (int step : {2, 5, 10, 20, 50, 100, 200, 500})
            if (count > 12 * interval)
                interval = step;
        // Without tests the upper end is held at 1, so that the axis does not run backwards from 1
        // to 0.
        time = ValueAxis(1, std::max(count, 1), 0.5, interval, 0, QStringLiteral("номер теста"));
    } else {
        // One test has no span of time: the axis then shows a day either side of it.
        qint64 first = 0, last = Day;
        if (count > 0) {
            first = m_tests.first().moment.toMSecsSinceEpoch();
            last = m_tests.last().moment.toMSecsSinceEpoch();
            // The axis takes a single offset, that of the latest test, while PointText formats
            // each moment in its own.
            time.utcOffsetSeconds = m_tests.last().moment.offsetFromUtc();
        }
        // Also a day when several tests share one moment, since the axis would have no width then
        // either.
        const qint64 pad = first == last ? Day : 0;
        time.kind = ChartAxis::Moments;
        time.title = QStringLiteral("дата");
        time.low = qreal(first);
        time.high = qreal(last);
        time.minimumPad = qreal(pad);
        // The padding counts towards the span: a single test spans 0 + 2 days, which is not over
        // 3, so its labels show the hour. Tests a week apart get dates with the year instead.
        time.timeFormat = last - first + 2 * pad > 3 * Day ? QStringLiteral("dd.MM.yy") : QStringLiteral("dd.MM hh:mm");
        // Two tests at different moments ask for 2 ticks and forty for 7; a single moment asks for
        // 3.
        time.tickCount = first == last ? 3 : std::clamp(count, 2, 7);
    }

    // Places: eight lines in the colours themselves, place 1 at the top.
    QList<ChartSeries> places;
    for (int colour = 0; colour < 8; ++colour) {
        ChartSeries series;
        series.name = ColourLegendName(colour);
        series.tag = QString::number(colour);
        series.colour = ColourFill(colour);
        series.points.reserve(count);
        for (int k = 0; k < count; ++k) {
            const ColourRanking& ranking = m_tests[k].ranking;
            // The position in the ranking counted from 1: in a ranking that begins 3 1 4, colour 4
            // has place 3.
            const auto place = std::find(ranking.begin(), ranking.end(), colour) - ranking.begin();
            series.points.append(QPointF(XOf(k), qreal(place + 1)));
        }
        // A hidden line is still handed to the chart with its points, only marked invisible, so it
        // can be shown again without a redraw here.
        series.visible = !m_hidden.contains(series.name);
        places.append(series);
    }

    // Indicators: SD and anxiety on the left scale (0-32), VK on the right (0-5).
    QList<ChartSeries> indicators;
    // The number serves both as an IndicatorKind and as the index into IndicatorColours, so the
    // two must keep the same order.
    for (int kind = 0; kind < 3; ++kind) {
        ChartSeries series;
        series.name = IndicatorCode(IndicatorKind(kind));
        series.colour = IndicatorColours[kind];
        series.valueAxis = kind == VegetativeIndicator ? 1 : 0;
        for (int k = 0; k < count; ++k) {
            // A ranking that yields no indicators gets a default value instead of being skipped:
            // leaving a point out would shift the later ones away from their tests' indexes.
            const Indicators found = ComputeIndicators(m_tests[k].ranking).value_or(Indicators{});
            const qreal value = kind == DeviationIndicator ? found.deviation
                                : kind == VegetativeIndicator ? found.Vegetative()
                                                              : found.anxiety;
            series.points.append(QPointF(XOf(k), value));
        }
        series.visible = !m_hidden.contains(series.name);
        indicators.append(series);
    }

    m_placesView->Chart().SetHorizontalAxis(time);
    m_placesView->Chart().SetSeries(places);
    m_indicatorsView->Chart().SetHorizontalAxis(time);
    m_indicatorsView->Chart().SetSeries(indicators);
    // Refreshed only once both the axis and the lines are in place, so that new points are not
    // shown against the old axis.
    m_placesView->Refresh();
    m_indicatorsView->Refresh();
}

// Needs the chart that sent the signal, because the same series number means a colour in one chart
// and an indicator in the other.
void DynamicsView::ToggleLine(const LineChart& chart, int series, bool visible)
{
    // Kept by name, so that the line stays hidden when the charts are drawn anew.
    const QString& name = chart.Series().at(series).name;
    if (visible)
        m_hidden.remove(name);
    else
        m_hidden.insert(name);
}

int DynamicsView::NearestTest(qreal x) const
{
    if (m_tests.isEmpty())
        return -1;
    // Rounds to the nearest number and holds it within the tests: of five tests, 2.6 gives index 2
    // and 9 gives index 4.
    if (m_spacing == ByNumber)
        return std::clamp(int(std::lround(x)) - 1, 0, int(m_tests.size()) - 1);
    // Finds the first test at or after x, which works only because m_tests is sorted by moment.
    const auto after = std::lower_bound(m_tests.begin(), m_tests.end(), x, [](const DynamicsPoint& p, qreal t) {
        return qreal(p.moment.toMSecsSinceEpoch()) < t;
    });
    int index = int(after - m_tests.begin());
    // x lies after the last test, so the last one is nearest; XOf(index) below would be out of
    // range.
    if (index == m_tests.size())
        return index - 1;
    // The earlier neighbour wins only when strictly nearer: between moments 1000 and 2000, 1400
    // goes to the earlier test and 1500 to the later.
    if (index > 0 && x - XOf(index - 1) < XOf(index) - x)
        --index;
    return index;
}

QString DynamicsView::PointText(int index) const
{
    const DynamicsPoint& test = m_tests.at(index);
    const QLocale locale = m_placesView->Chart().Locale(); // the axes' own
    QString text = QStringLiteral("Тест %1 — %2 — ряд %3")
                       .arg(locale.toString(index + 1), test.moment.toString(QStringLiteral("dd.MM.yyyy hh:mm")),
                            Ranking(test.ranking));
    // When the ranking yields no indicators the text simply ends after it.
    if (const std::optional<Indicators> found = ComputeIndicators(test.ranking))
        text += QStringLiteral("; СО %1, ВК %2, тревога %3")
                    .arg(locale.toString(found->deviation))
                    .arg(found->VegetativeText(locale.decimalPoint().front()))
                    .arg(locale.toString(found->anxiety));
    return text;
}

// The status line and the tooltip get the same text; when the pointer leaves, only the tooltip is
// hidden, so the last test stays readable below the charts.
void DynamicsView::Hovered(ChartView& view, int series, int index)
{
    // PointText needs a valid index, so one that matches no test is dropped here.
    if (index < 0 || index >= m_tests.size())
        return;
    const QString text = PointText(index);
    m_status->setText(text);
    // Just under the point, so that the tooltip hides neither it nor its line's way there.
    const QPointF at = view.PointPosition(series, index);
    QToolTip::showText(view.mapToGlobal(QPoint(int(at.x()), int(at.y() + view.Reach()))), text, &view);
}

void DynamicsView::Paint(QPainter& painter, const QRectF& area, qreal scale) const
{
    // The charts keep the proportions they have on screen, scaled to the area.
    const QSizeF places = m_placesView->size() * scale, indicators = m_indicatorsView->size() * scale;
    const QString heading = m_subject.isEmpty() ? QStringLiteral("Динамика") : QStringLiteral("Динамика: ") + m_subject;
    QFont font = this->font();
    font.setPointSizeF(14);
    painter.setFont(font);
    // Measured through the painter after its font is set, so the 14 points are already turned into
    // the device's own pixels.
    const qreal headingHeight = painter.fontMetrics().height() * 1.6;
    painter.setPen(Qt::black);
    // In line with the charts' own margin.
    const qreal indent = m_placesView->Chart().Look().margin * scale;
    painter.drawText(QRectF(area.left() + indent, area.top(), area.width() - indent, headingHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, heading);
    // One factor serves both charts, the smaller of what the width and the height allow. An area
    // of 1000 × 660 with a heading of 60 and charts 500 wide, 300 and 200 high, gives min(2, 1.2)
    // = 1.2. The lower bounds of 1 prevent division by zero while a view has no size.
    const qreal fit = std::min(area.width() / std::max(places.width(), 1.0),
                               (area.height() - headingHeight) / std::max(places.height() + indicators.height(), 1.0));
    const QRectF first(area.left(), area.top() + headingHeight, places.width() * fit, places.height() * fit);
    const QRectF second(area.left(), first.bottom(), indicators.width() * fit, indicators.height() * fit);
    for (const auto& [view, rect] : {std::pair(m_placesView, first), std::pair(m_indicatorsView, second)}) {
        // A copy, so that scaling its look and font leaves the chart on the screen as it is.
        LineChart chart = view->Chart();
        // Lengths take both factors, the font below only the fit: at scale 1.5 and fit 0.8 lengths
        // grow 1.2 times, while a 10-point font becomes 8 points.
        chart.SetLook(chart.Look().Scaled(scale * fit));
        // Points by point size: the device measures the font, the look its lines.
        QFont face = view->font();
        // QFontInfo gives a point size even for a font set in pixels, where QFont's own pointSizeF
        // is -1.
        face.setPointSizeF(QFontInfo(view->font()).pointSizeF() * fit);
        chart.Look().font = face;
        chart.Paint(painter, rect);
    }
}

// The picture is made whole in memory and handed to SaveFileBytes in one go, so drawing never
// touches the file itself.
QString DynamicsView::SaveImage(const QString& path) const
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    // The name alone decides the format: .PDF counts as .pdf, and every other ending gets PNG
    // data.
    if (QFileInfo(path).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0) {
        QPdfWriter pdf(&out);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        pdf.setResolution(150);
        pdf.setTitle(m_subject.isEmpty() ? QStringLiteral("Динамика") : QStringLiteral("Динамика: ") + m_subject);
        pdf.setCreator(QStringLiteral("Tintoral"));
        // Declared after the writer, so it is destroyed first; both are gone, and the document
        // finished, before the buffer is closed below.
        QPainter painter(&pdf);
        // Drawn in the page's own pixels, as vector lines and text.
        const QRect page = pdf.pageLayout().paintRectPixels(pdf.resolution());
        // The origin is the corner inside the margins, hence a rectangle from 0, 0. At 150 dots
        // per inch the scale is 150 / 96 = 1.5625.
        Paint(painter, QRectF(0, 0, page.width(), page.height()), pdf.resolution() / 96.0);
    } else {
        const qreal heading = 40;
        // 40 is the room set aside for the heading. Should Paint measure a taller one, its fit
        // drops below 1 and the charts shrink slightly instead of being cut off.
        const QSize logical(m_placesView->width(),
                            int(heading) + m_placesView->height() + m_indicatorsView->height());
        // Twice the pixels together with a pixel ratio of 2 doubles the detail while Paint works
        // in screen units: a 900 × 700 drawing becomes 1800 × 1400 pixels.
        QImage image(logical * 2, QImage::Format_RGB32);
        image.setDevicePixelRatio(2);
        // A new QImage holds uninitialised pixels, so the background has to be painted first.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        Paint(painter, QRectF(QPointF(0, 0), QSizeF(logical)), 1);
        // Ended by hand, because the image is encoded while the painter is still in scope.
        painter.end();
        image.save(&out, "PNG");
    }
    out.close();
    return SaveFileBytes(path, bytes);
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
    // The dialog is both sender and context, so the connection cannot outlive the reference the
    // handler captures.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter == PdfFilter ? QStringLiteral("pdf") : QStringLiteral("png"));
    });
    dialog.setDefaultSuffix(QStringLiteral("png"));
    QString path = AppDialogs().AskFileName(dialog);
    if (path.isEmpty())
        return;
    // A name typed without either ending takes the chosen type's.
    const QString suffix = QFileInfo(path).suffix().toLower();
    // An unknown ending is kept and the type's added: "course.v2" becomes "course.v2.png". Without
    // this a name meant for PDF but lacking the ending would be written as PNG.
    if (suffix != QStringLiteral("png") && suffix != QStringLiteral("pdf"))
        path += dialog.selectedNameFilter() == PdfFilter ? QStringLiteral(".pdf") : QStringLiteral(".png");
    const QString reason = SaveImage(path);
    if (!reason.isEmpty()) {
        AppDialogs().Message(QMessageBox::Warning, QStringLiteral("Изображение не сохранено"),
                             FailureMessage(QStringLiteral("Изображение не сохранено"), FileFailureOf(path, reason), path,
                                            FailurePlace::File),
                             QMessageBox::Ok, this);
        return;
    }
    // Reached only after a successful save, so a folder that could not be written to is not
    // remembered.
    RememberSaveFolder(settings, path);
}

void DynamicsView::PrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(QStringLiteral("Динамика ") + m_subject);
    // The user may change the printer, paper or resolution here, so the page is measured only
    // afterwards.
    if (!AppDialogs().SetUpPrinter(printer, this))
        return;
    QPainter painter;
    // Begun separately from its construction, so that a refused job is noticed and reported.
    if (!painter.begin(&printer)) {
        AppDialogs().Message(QMessageBox::Warning, QStringLiteral("Печать не удалась"),
                             QStringLiteral("Принтер «%1» не принял задание. Проверьте, что он включён и подключён, "
                                            "и попробуйте снова.")
                                 .arg(printer.printerName().isEmpty() ? printer.outputFileName() : printer.printerName()),
                             QMessageBox::Ok, this);
        return;
    }
    // Pixels of the chosen printer's printable area; at 600 dots per inch the scale below is 600 /
    // 96 = 6.25.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    Paint(painter, QRectF(0, 0, page.width(), page.height()), printer.resolution() / 96.0);
}
