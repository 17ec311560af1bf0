// The strip above the report, the dynamics charts and the comparison of two tests,
// offscreen; widgets found by object name.
#include "cards/CardColours.h"
#include "gui/common/ChartView.h"
#include "gui/register/CompareView.h"
#include "gui/register/DynamicsView.h"
#include "register/StoredTest.h"
#include "report/Lookalikes.h"
#include "report/ReportFile.h"
#include "gui/report/RankingStrip.h"
#include "gui/report/ReportWindow.h"
#include "tests/support/TestHosts.h"
#include "tests/gui/ScriptedDialogs.h"
#include "tests/gui/WindowKit.h"
#include "texts/Text.h"

#include <QClipboard>
#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextBlock>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QtTest>

namespace {

// A whole test played through the sequencer: it ranks 3 4 2 1 5 0 6 7.
FinishedTest WholeTest()
{
    HeadlessHost host;
    host.moment = QDateTime(QDate(2024, 5, 6), QTime(10, 0));
    host.locale = QLocale(QLocale::Russian, QLocale::Russia);
    PlayWholeTest(host);
    return Finished(host);
}

// Tests one day apart with rankings that walk through the permutations of the colours.
QList<DynamicsPoint> Course(int count)
{
    QList<DynamicsPoint> tests;
    ColourRanking ranking = {3, 4, 2, 5, 1, 6, 0, 7};
    const QDateTime start(QDate(2023, 1, 10), QTime(9, 30));
    for (int k = 0; k < count; ++k) {
        tests.append({QUuid::createUuid(), start.addDays(k).addSecs(k * 37), ranking});
        // A neighbour or two trade places, as between one person's tests.
        std::swap(ranking[size_t(k * 3 % 7)], ranking[size_t(k * 3 % 7 + 1)]);
        if (k % 3 == 0)
            std::swap(ranking[size_t(k * 5 % 7)], ranking[size_t(k * 5 % 7 + 1)]);
    }
    // They arrive newest first, as the register lists them.
    std::reverse(tests.begin(), tests.end());
    return tests;
}

const QList<ChartSeries>& Lines(ChartView* view)
{
    return view->Chart().Series();
}

// A series' point where the chart view draws it.
QPoint PointOf(ChartView* view, int series, int index)
{
    return view->PointPosition(series, index).toPoint();
}

StoredTest TestWith(const QDateTime& moment, const ColourRanking& ranking, const QList<QByteArray>& keys)
{
    StoredTest test;
    test.id = QUuid::createUuid();
    test.moment = moment.toUTC();
    test.utcOffsetSeconds = moment.offsetFromUtc();
    for (int k = 0; k < 8; ++k)
        test.ranking[k] = {ranking[size_t(k)], 7 - k};
    test.keys = keys;
    return test;
}

// Every text the chart view draws: axis labels, titles, legend entries.
QStringList ChartTexts(ChartView* view)
{
    QStringList texts;
    for (const ChartLayout::Text& text : view->CurrentLayout().texts)
        texts.append(text.text);
    return texts;
}

// Clicks the legend entry that reads `name`, where a person would.
void ClickLegend(ChartView* view, const QString& name)
{
    for (const ChartLayout::Text& text : view->CurrentLayout().texts)
        if (text.role == ChartLayout::Text::Legend && text.text == name) {
            QTest::mouseClick(view, Qt::LeftButton, {}, text.box.center().toPoint());
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no legend entry %1 among %2").arg(name, ChartTexts(view).join(u'|'))));
}

// Whether the colour is painted anywhere in the widget, exactly.
bool Painted(QWidget* widget, const QColor& colour)
{
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                return true;
    return false;
}

// The runs of text a browser shows on a coloured background, in order.
QStringList MarkedRuns(QTextBrowser* browser)
{
    QStringList runs;
    int end = -1; // where the last marked fragment ended: a run goes on across fragments
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().background().style() == Qt::NoBrush)
                continue;
            if (fragment.position() == end)
                runs.last() += fragment.text();
            else
                runs.append(fragment.text());
            end = fragment.position() + fragment.length();
        }
    return runs;
}

// Report lines as the composer lays them out: a heading, its underline, the text's lines.
QList<QByteArray> ReportOf(const QList<std::pair<QString, QStringList>>& chapters)
{
    QList<QByteArray> lines = {"[01-Feb-2024 09:00:00]", ""};
    for (const auto& [heading, text] : chapters) {
        lines.append(ToCp1251(heading));
        lines.append(QByteArray(lines.last().size(), '-'));
        for (const QString& line : text)
            lines.append(ToCp1251(line));
        lines.append(QByteArray());
    }
    lines.append("| Tintoral");
    return lines;
}

// The report of a test with these keys, its texts from the catalogue.
QList<QByteArray> CatalogueReport(const StoredTest& test)
{
    QList<std::pair<QString, QStringList>> chapters;
    for (const ChapterKeys& chapter : test.Chapters()) {
        QStringList text;
        for (const QByteArray& key : chapter.keys)
            if (const char* found = FindText(key.constData()))
                for (const QByteArray& line : SplitLines(found))
                    text.append(FromCp1251(line));
            else
                text.append(QStringLiteral("{ %1 }").arg(QString::fromLatin1(key)));
        chapters.append({chapter.heading, text});
    }
    return ReportOf(chapters);
}

} // namespace

class DynamicsTest : public QObject {
    Q_OBJECT

private slots:
    void theResultsStripShowsTheRankingAndIndicatorsButNotInTheText()
    {
        ReportWindow window;
        const FinishedTest finished = WholeTest();
        const QList<QByteArray>& lines = finished.report.Lines();
        window.setReport(lines, finished.ranking);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        window.resize(760, 420);
        Shot(&window, "strip");
        auto* strip = window.findChild<RankingStrip*>(QStringLiteral("RankingStrip"));
        QVERIFY(strip);
        QVERIFY(strip->isVisible());
        QVERIFY2(strip->geometry().bottom() <= window.findChild<QPlainTextEdit*>(QStringLiteral("reportText"))->geometry().top(), "above the report text");
        auto* squares = strip->findChild<ColourSquares*>(QStringLiteral("RankingSquares"));
        QVERIFY(squares);
        QCOMPARE(squares->Ranking(), (std::optional<ColourRanking>{{3, 4, 2, 1, 5, 0, 6, 7}}));
        const QImage image = squares->grab().toImage();
        for (int place : {0, 5, 7}) {
            const QPoint centre = squares->SquareRect(place).center() * image.devicePixelRatio();
            QCOMPARE(image.pixelColor(centre), ColourFill((*squares->Ranking())[place]));
        }

        // 3 4 2 1 5 0 6 7: SD 4, VK 15/11, no anxiety marks.
        const QString values[3][2] = {{QStringLiteral("IndicatorSd"), QStringLiteral("СО: <b>4</b>")},
                                      {QStringLiteral("IndicatorVk"), QStringLiteral("ВК: <b>1,36</b>")},
                                      {QStringLiteral("IndicatorAnxiety"), QStringLiteral("Тревога: <b>0</b>")}};
        for (int k = 0; k < 3; ++k) {
            auto* label = strip->findChild<QLabel*>(values[k][0]);
            QVERIFY(label);
            QCOMPARE(label->text(), values[k][1]);
            QVERIFY(label->toolTip().contains(IndicatorExplanation(IndicatorKind(k))));
        }

        // The report text is the report alone, and so is what is copied.
        QCOMPARE(window.findChild<QPlainTextEdit*>(QStringLiteral("reportText"))->toPlainText(), QString::fromUtf8(ReportAsUtf8(lines)).chopped(1));
        window.findChild<QAction*>(QStringLiteral("actionCopy"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), ReadableCyrillic(window.findChild<QPlainTextEdit*>(QStringLiteral("reportText"))->toPlainText()));

        // A report given without a ranking has no strip.
        window.setReport({"plain", "text"});
        QVERIFY(!strip->isVisible());
        window.setReport(lines, finished.ranking);
        QVERIFY(strip->isVisible());
    }

    void theDynamicsChartsDrawEveryTest_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one test") << 1;
        QTest::newRow("two tests") << 2;
        QTest::newRow("200 tests") << 200;
    }

    void theDynamicsChartsDrawEveryTest()
    {
        QFETCH(int, count);
        DynamicsView view;
        view.resize(900, 640);
        const QList<DynamicsPoint> tests = Course(count);
        view.SetTests(tests);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // Drawn oldest first; each colour's line in the colour itself, its y the place; by
        // number the tests stand at 1, 2, 3 …, by date at their moments.
        QCOMPARE(view.Tests().size(), count);
        QCOMPARE(view.Tests().first().id, tests.last().id);
        QCOMPARE(view.CurrentSpacing(), DynamicsView::ByNumber);
        for (DynamicsView::Spacing spacing : {DynamicsView::ByDate, DynamicsView::ByNumber}) {
            view.SetSpacing(spacing);
            const QList<ChartSeries>& places = Lines(view.PlacesView());
            QCOMPARE(places.size(), 8);
            for (int colour = 0; colour < 8; ++colour) {
                QCOMPARE(places[colour].colour, ColourFill(colour));
                QCOMPARE(places[colour].points.size(), count);
                for (int k = 0; k < count; k += 37) {
                    const ColourRanking& ranking = view.Tests()[k].ranking;
                    const qreal place = qreal(std::find(ranking.begin(), ranking.end(), colour) - ranking.begin() + 1);
                    const qreal x = spacing == DynamicsView::ByNumber ? k + 1 : view.Tests()[k].moment.toMSecsSinceEpoch();
                    QCOMPARE(places[colour].points[k], QPointF(x, place));
                    QCOMPARE(view.NearestTest(x), k);
                }
            }
        }
        QVERIFY(view.PlacesView()->Chart().ValueAxis(0).reversed);
        // Place 1 is drawn above place 8.
        const ChartLayout layout = view.PlacesView()->CurrentLayout();
        QVERIFY(layout.Position(QPointF(1, 1), 0).y() < layout.Position(QPointF(1, 8), 0).y());

        const QList<ChartSeries>& indicators = Lines(view.IndicatorsView());
        QCOMPARE(indicators.size(), 3);
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(indicators[k].points.size(), count);
            QCOMPARE(indicators[k].name, IndicatorCode(IndicatorKind(k)));
        }
        const Indicators last = *ComputeIndicators(view.Tests().last().ranking);
        QCOMPARE(indicators[VegetativeIndicator].points[count - 1].y(), last.Vegetative());
        QCOMPARE(indicators[DeviationIndicator].points[count - 1].y(), qreal(last.deviation));
        // VK on the right-hand scale, drawn where that scale puts its value.
        QCOMPARE(indicators[VegetativeIndicator].valueAxis, 1);
        const ChartLayout indicatorsLayout = view.IndicatorsView()->CurrentLayout();
        QVERIFY(qAbs(view.IndicatorsView()->PointPosition(VegetativeIndicator, count - 1).y()
                     - indicatorsLayout.Y(last.Vegetative(), 1)) < 0.01);
        QVERIFY(!view.grab().isNull());
        if (count == 2)
            Shot(&view, "dynamics-two");

        // Hovering a point names the test; clicking it asks to open that test.
        const int index = count / 2;
        const QPoint at = PointOf(view.PlacesView(), 3, index);
        QTest::mouseMove(view.PlacesView(), at);
        auto* status = view.findChild<QLabel*>(QStringLiteral("DynamicsStatus"));
        QTRY_COMPARE(status->text(), view.PointText(index));
        QVERIFY(status->text().contains(view.Tests()[index].moment.toString(QStringLiteral("dd.MM.yyyy hh:mm"))));
        QVERIFY(status->text().contains(QStringLiteral("СО ")));
        QSignalSpy opened(&view, &DynamicsView::testActivated);
        QTest::mouseClick(view.PlacesView(), Qt::LeftButton, {}, at);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0][0].value<QUuid>(), view.Tests()[index].id);
        // Away from every point a click opens nothing.
        QTest::mouseClick(view.PlacesView(), Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(opened.size(), 1);

        // Drawn again for other tests: the new lines only, on an axis of theirs.
        view.SetTests(Course(3));
        QCOMPARE(Lines(view.PlacesView()).size(), 8);
        QCOMPARE(Lines(view.PlacesView())[0].points.size(), 3);
        QCOMPARE(view.PlacesView()->Chart().HorizontalAxis().high, 3.0);
        QCOMPARE(view.IndicatorsView()->Chart().HorizontalAxis().high, 3.0);

        if (count == 200) {
            view.hide(); // else the pointer stays with its window
            // The README's picture: a subject's dozen tests, the pointer on one of them.
            DynamicsView shown;
            shown.resize(900, 640);
            shown.SetTests(Course(12));
            shown.show();
            QVERIFY(QTest::qWaitForWindowExposed(&shown));
            QTest::mouseMove(shown.PlacesView(), PointOf(shown.PlacesView(), 3, 7));
            QTRY_VERIFY(shown.PlacesView()->HoveredPoint().has_value());
            Shot(&shown, "dynamics");
        }
    }

    void theLegendNamesTheColoursAndAClickHidesAndShowsItsLine()
    {
        DynamicsView view;
        view.resize(900, 640);
        view.SetTests(Course(5));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QStringList names = {"0 серый",  "1 тёмно-синий", "2 сине-зелёный", "3 оранжево-красный",
                                   "4 жёлтый", "5 фиолетовый",  "6 коричневый",   "7 чёрный"};
        const QStringList shown = ChartTexts(view.PlacesView());
        for (int colour = 0; colour < 8; ++colour) {
            QCOMPARE(Lines(view.PlacesView())[colour].name, names[colour]);
            QVERIFY2(shown.contains(names[colour]), qPrintable(names[colour]));
        }

        QVERIFY(Painted(view.PlacesView(), ColourFill(3)));
        ClickLegend(view.PlacesView(), names[3]);
        QVERIFY(!Lines(view.PlacesView())[3].visible);
        QVERIFY(Lines(view.PlacesView())[4].visible);
        QVERIFY2(!Painted(view.PlacesView(), ColourFill(3)), "the hidden line is not drawn");
        // Its entry stays, to be clicked again; the hidden line stays hidden when redrawn.
        QVERIFY(ChartTexts(view.PlacesView()).contains(names[3]));
        view.SetSpacing(DynamicsView::ByDate);
        QVERIFY(!Lines(view.PlacesView())[3].visible);
        ClickLegend(view.PlacesView(), names[3]);
        QVERIFY(Lines(view.PlacesView())[3].visible);
        QVERIFY(Painted(view.PlacesView(), ColourFill(3)));

        // The indicators' legend works alike.
        ClickLegend(view.IndicatorsView(), QStringLiteral("ВК"));
        QVERIFY(!Lines(view.IndicatorsView())[VegetativeIndicator].visible);
        QVERIFY(Lines(view.IndicatorsView())[DeviationIndicator].visible);
    }

    void byNumberTheTestsStandEvenlyApart_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("12 tests") << 12;
        QTest::newRow("21 tests") << 21;
    }

    void byNumberTheTestsStandEvenlyApart()
    {
        QFETCH(int, count);
        // Two of them an hour apart, in a course of days.
        QList<DynamicsPoint> tests = Course(count);
        tests[1].moment = tests[2].moment.addSecs(3600);
        DynamicsView view;
        view.resize(900, 640);
        view.SetTests(tests);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const auto gaps = [&] {
            QList<qreal> gaps;
            for (int k = 1; k < count; ++k)
                gaps.append(view.PlacesView()->PointPosition(0, k).x() - view.PlacesView()->PointPosition(0, k - 1).x());
            return gaps;
        };
        const qreal marker = 2 * view.PlacesView()->Chart().Look().markerRadius;
        QCOMPARE(view.CurrentSpacing(), DynamicsView::ByNumber);
        const QList<qreal> even = gaps();
        for (qreal gap : even) {
            QVERIFY(qAbs(gap - even.first()) < 0.5);
            QVERIFY2(gap > 2 * marker, "points of neighbouring tests do not touch");
        }
        // By date the two of the same day fall on one another, which is what the switch is for.
        Part<QRadioButton>(&view, "DynamicsByDate")->click();
        QCOMPARE(view.CurrentSpacing(), DynamicsView::ByDate);
        QVERIFY(gaps()[count - 3] < marker);
    }

    void everyPointIsDrawnWholeInsideThePlot_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("spacing");
        QTest::newRow("one test by number") << 1 << int(DynamicsView::ByNumber);
        QTest::newRow("one test by date") << 1 << int(DynamicsView::ByDate);
        QTest::newRow("12 tests by number") << 12 << int(DynamicsView::ByNumber);
        QTest::newRow("12 tests by date") << 12 << int(DynamicsView::ByDate);
    }

    void everyPointIsDrawnWholeInsideThePlot()
    {
        QFETCH(int, count);
        QFETCH(int, spacing);
        // The calm order and its reverse: SD 0 and 32, the ends of the indicators' scale.
        QList<DynamicsPoint> tests = Course(count);
        tests.first().ranking = {7, 0, 6, 1, 5, 2, 4, 3};
        tests.last().ranking = {3, 4, 2, 5, 1, 6, 0, 7};
        DynamicsView view;
        view.resize(700, 480);
        view.SetSpacing(DynamicsView::Spacing(spacing));
        view.SetTests(tests);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        for (ChartView* chartView : {view.PlacesView(), view.IndicatorsView()}) {
            const QRectF plot = chartView->CurrentLayout().plot;
            const ChartLook& look = chartView->Chart().Look();
            const qreal radius = look.markerRadius + look.markerEdgeWidth / 2;
            for (int s = 0; s < Lines(chartView).size(); ++s) {
                const ChartSeries& line = Lines(chartView)[s];
                for (int k = 0; k < line.points.size(); ++k) {
                    const QPointF at = chartView->PointPosition(s, k);
                    const QRectF marker(at - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
                    QVERIFY2(plot.contains(marker), qPrintable(QStringLiteral("%1 point %2 at %3,%4 outside %5,%6 %7x%8")
                                                                   .arg(line.name)
                                                                   .arg(k)
                                                                   .arg(at.x())
                                                                   .arg(at.y())
                                                                   .arg(plot.x())
                                                                   .arg(plot.y())
                                                                   .arg(plot.width())
                                                                   .arg(plot.height())));
                }
            }
        }
    }

    void axesAndHoverLabelsWriteNumbersAsTheLocaleDoes_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia);
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
    }

    void axesAndHoverLabelsWriteNumbersAsTheLocaleDoes()
    {
        QFETCH(QLocale, locale);
        const QLocale before;
        QLocale::setDefault(locale);
        DynamicsView view;
        view.resize(900, 640);
        view.SetTests(Course(4));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QLocale::setDefault(before);

        const QString mark = locale.decimalPoint(), other = mark == QStringLiteral(",") ? QStringLiteral(".") : QStringLiteral(",");
        const QStringList labels = ChartTexts(view.IndicatorsView());
        QVERIFY2(labels.contains(QStringLiteral("1") + mark + QStringLiteral("0")), qPrintable(labels.join(u'|')));
        const QRegularExpression wrong(QStringLiteral("\\d") + QRegularExpression::escape(other) + QStringLiteral("\\d"));
        for (const QString& label : labels)
            QVERIFY2(!label.contains(wrong), qPrintable(label));
        const Indicators found = *ComputeIndicators(view.Tests()[2].ranking);
        const QString text = view.PointText(2);
        QVERIFY2(text.contains(QStringLiteral("ВК ") + found.VegetativeText(mark.front())), qPrintable(text));
    }

    void theChartsAreSavedAsAPictureOrPdfForTheOwnerAlone()
    {
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        DynamicsView view;
        view.resize(900, 640);
        view.SetSubjectName(QStringLiteral("Иванова"));
        view.SetTests(Course(6));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QString png = dir.filePath(QStringLiteral("course.png"));
        dialogs.Script(QStringLiteral("DlgDynamicsImage"),
                       {ChooseFile(png), ChooseFile(dir.filePath(QStringLiteral("course")), QStringLiteral("Документ PDF (*.pdf)")),
                        ChooseFile(dir.filePath(QStringLiteral("gone/course.png")))});
        auto* save = Part<QPushButton>(&view, "DynamicsSave");
        QCOMPARE(save->text(), QStringLiteral("Сохранить изображение…"));

        save->click();
        const QImage image(png);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() >= view.PlacesView()->width());
        // The charts are drawn, not an empty page: the red line's colour is in the picture.
        bool red = false;
        for (int y = 0; y < image.height() && !red; y += 2)
            for (int x = 0; x < image.width() && !red; x += 2)
                red = image.pixelColor(x, y) == ColourFill(3);
        QVERIFY(red);
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther;
        QCOMPARE(QFileInfo(png).permissions() & others, QFileDevice::Permissions());

        save->click();
        QFile pdf(dir.filePath(QStringLiteral("course.pdf")));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");
        QCOMPARE(pdf.permissions() & others, QFileDevice::Permissions());
        QVERIFY(dialogs.messages.isEmpty());

        // A folder that is not there: said in Russian, naming the file and the folder.
        save->click();
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.messages[0].text.contains(dir.filePath(QStringLiteral("gone/course.png"))));
        QVERIFY(dialogs.messages[0].text.contains(QStringLiteral("папки")));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("gone"))));
    }

    void theChartsArePrintedOnThePrinterChosen()
    {
        QTemporaryDir dir;
        ScriptedDialogs dialogs;
        DynamicsView view;
        view.resize(900, 640);
        view.SetTests(Course(6));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QString out = dir.filePath(QStringLiteral("printed.pdf"));
        dialogs.printSetups = {[](QPrinter&) { return false; }, [&](QPrinter& printer) {
                                   printer.setOutputFormat(QPrinter::PdfFormat);
                                   printer.setOutputFileName(out);
                                   return true;
                               }};
        auto* print = Part<QPushButton>(&view, "DynamicsPrint");
        print->click(); // cancelled: nothing printed
        QVERIFY(!QFileInfo::exists(out));
        print->click();
        QFile printed(out);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        QVERIFY(printed.read(5) == "%PDF-");
        QVERIFY(printed.size() > 2000);
        QVERIFY(dialogs.messages.isEmpty());
    }

    void theComparisonShowsShiftsIndicatorsAndChangedChapters()
    {
        const QList<QByteArray> keys = {"11|+0+3-4", "6|+3+4",   "7|25",     "8|16",     "9|-0-7",  "10|+3-7",
                                        "12|3210",   "13|B0123", "13|G2310", "13|R1032", "13|Y3201", "14|+1+2"};
        QList<QByteArray> laterKeys = keys;
        laterKeys[1] = "6|+4+3";
        laterKeys[4] = "9|-7-0";
        laterKeys[5] = "10|+4-0";
        laterKeys.append("14|-3-4");
        StoredTest earlier = TestWith(QDateTime(QDate(2024, 2, 1), QTime(9, 0)), {3, 4, 2, 5, 1, 6, 0, 7}, keys);
        StoredTest later = TestWith(QDateTime(QDate(2024, 3, 1), QTime(9, 0)), {4, 3, 2, 5, 1, 6, 7, 0}, laterKeys);
        earlier.reportLines = CatalogueReport(earlier);
        later.reportLines = CatalogueReport(later);

        CompareView view;
        view.SetTests(later, earlier); // either order: the earlier goes above
        view.resize(800, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("CompareUpperCaption"))->text(), QStringLiteral("01.02.2024 09:00"));
        QCOMPARE(view.findChild<ColourSquares*>(QStringLiteral("CompareUpper"))->Ranking(),
                 (std::optional<ColourRanking>{{3, 4, 2, 5, 1, 6, 0, 7}}));
        QCOMPARE(view.findChild<ColourSquares*>(QStringLiteral("CompareLower"))->Ranking(),
                 (std::optional<ColourRanking>{{4, 3, 2, 5, 1, 6, 7, 0}}));
        auto* arrows = view.findChild<ShiftArrows*>(QStringLiteral("CompareArrows"));
        QCOMPARE(arrows->Shifts(), (std::array<int, 8>{-1, 0, 0, -1, 1, 0, 0, 1}));
        QVERIFY(arrows->toolTip().contains(QStringLiteral("4: +1")));
        QVERIFY(arrows->toolTip().contains(QStringLiteral("0: −1")));

        // SD 0 -> 4, VK 15/10 both times, no anxiety marks either time.
        auto* table = view.findChild<QTableWidget*>(QStringLiteral("CompareIndicators"));
        const QStringList expected[3] = {{QStringLiteral("0"), QStringLiteral("4"), QStringLiteral("+4")},
                                         {QStringLiteral("1,50"), QStringLiteral("1,50"), QStringLiteral("0,00")},
                                         {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")}};
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                QCOMPARE(table->item(row, column)->text(), expected[row][column]);

        // The changed chapters by their headings alone, no keys; the first one's two texts shown.
        auto* changed = view.findChild<QListWidget*>(QStringLiteral("CompareChanged"));
        QStringList headings;
        for (int k = 0; k < changed->count(); ++k)
            headings.append(changed->item(k)->text());
        QCOMPARE(headings, (QStringList{QStringLiteral("Результаты по выбору 8 цветов"), QStringLiteral("По устремлению:"),
                                        QStringLiteral("По сознательно заторможенной потребности:"),
                                        QStringLiteral("Актуальная проблема:"), QStringLiteral("Общая эмоциональная структура")}));
        const QString unchanged = view.findChild<QLabel*>(QStringLiteral("CompareUnchanged"))->text();
        QVERIFY(unchanged.contains(QStringLiteral("Результаты по выбору серого цвета; ")));
        QVERIFY(unchanged.contains(QStringLiteral("По состоянию;")));
        auto* left = view.findChild<QTextBrowser*>(QStringLiteral("CompareEarlierText"));
        auto* right = view.findChild<QTextBrowser*>(QStringLiteral("CompareLaterText"));
        changed->setCurrentRow(1);
        const QString before = FromCp1251(FindText("6|+3+4")), after = FromCp1251(FindText("6|+4+3"));
        // The report's lines come wrapped; on screen each paragraph flows in one piece.
        QVERIFY(left->toPlainText().contains(before.split(u'\n')[1].simplified() + u' ' + before.split(u'\n')[2].simplified()));
        QVERIFY(right->toPlainText().contains(after.split(u'\n')[1].simplified() + u' ' + after.split(u'\n')[2].simplified()));
        QVERIFY(!MarkedRuns(left).isEmpty() && !MarkedRuns(right).isEmpty());
        for (QWidget* part : view.findChildren<QWidget*>()) {
            const QString shown = qobject_cast<QTextBrowser*>(part)   ? static_cast<QTextBrowser*>(part)->toPlainText()
                                  : qobject_cast<QLabel*>(part)       ? static_cast<QLabel*>(part)->text()
                                                                      : QString();
            QVERIFY2(!shown.contains(QStringLiteral("6|")) && !shown.contains(u'→'), qPrintable(shown));
        }
        QVERIFY(!view.grab().isNull());
        Shot(&view, "compare");
    }

    void theComparisonMarksWhereTheTextsDifferAndOpensBothReports()
    {
        const QList<QByteArray> keys = {"11|+0+3-4", "6|+3+4", "7|25"};
        StoredTest earlier = TestWith(QDateTime(QDate(2024, 2, 1), QTime(9, 0)), {3, 4, 2, 5, 1, 6, 0, 7}, keys);
        StoredTest later = TestWith(QDateTime(QDate(2024, 3, 1), QTime(9, 0)), {3, 4, 2, 5, 1, 6, 0, 7},
                                    {"11|+0+3-4", "6|+3+4", "7|52"});
        const QString order = QStringLiteral("{ 3 4 2 5 1 6 0 7 }");
        earlier.reportLines = ReportOf({{QStringLiteral("Результаты по выбоpу сеpого цвета"), {QStringLiteral("Ровно.")}},
                                        {QStringLiteral("Результаты по выбоpу 8 цветов"), {order}},
                                        {QStringLiteral("По устpемлению:"), {QStringLiteral("Хочет покоя.")}},
                                        {QStringLiteral("По состоянию:"),
                                         {QStringLiteral("Держится ровно."), QStringLiteral("Спокоен и уверен в себе, открыт.")}}});
        later.reportLines = ReportOf({{QStringLiteral("Результаты по выбоpу сеpого цвета"), {QStringLiteral("Ровно.")}},
                                      {QStringLiteral("Результаты по выбоpу 8 цветов"), {order}},
                                      {QStringLiteral("По устpемлению:"), {QStringLiteral("Хочет покоя.")}},
                                      {QStringLiteral("По состоянию:"),
                                       {QStringLiteral("Держится ровно."), QStringLiteral("Спокоен и тревожен, открыт.")}}});
        ScriptedDialogs dialogs;
        CompareView view;
        view.SetTests(earlier, later);
        view.resize(900, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        auto* changed = view.findChild<QListWidget*>(QStringLiteral("CompareChanged"));
        QCOMPARE(changed->count(), 1);
        QCOMPARE(changed->item(0)->text(), QStringLiteral("По состоянию:"));
        auto* left = view.findChild<QTextBrowser*>(QStringLiteral("CompareEarlierText"));
        auto* right = view.findChild<QTextBrowser*>(QStringLiteral("CompareLaterText"));
        QVERIFY(left->toPlainText().contains(QStringLiteral("Спокоен и уверен в себе, открыт.")));
        QCOMPARE(MarkedRuns(left), QStringList{QStringLiteral("уверен в себе")});
        QCOMPARE(MarkedRuns(right), QStringList{QStringLiteral("тревожен")});
        QVERIFY(left->document()->toHtml().contains(QStringLiteral("background-color:#ffc9c9")));

        // A double click opens both whole reports, every chapter, the same words marked.
        QStringList reportTexts, reportMarks;
        dialogs.Script(QStringLiteral("FrmCompareReports"), {[&](QDialog& window) {
                           for (const char* side : {"CompareEarlierReport", "CompareLaterReport"}) {
                               auto* report = window.findChild<QTextBrowser*>(QLatin1String(side));
                               reportTexts.append(report->toPlainText());
                               reportMarks += MarkedRuns(report);
                           }
                           window.reject();
                           return window.result();
                       }});
        const QPoint item = changed->visualItemRect(changed->item(0)).center();
        QTest::mouseClick(changed->viewport(), Qt::LeftButton, {}, item);
        QTest::mouseDClick(changed->viewport(), Qt::LeftButton, {}, item);
        QCOMPARE(dialogs.ran, QStringList{QStringLiteral("FrmCompareReports")});
        QCOMPARE(reportTexts.size(), 2);
        for (const QString& text : reportTexts)
            for (const char* part : {"Результаты по выбору серого цвета", "Хочет покоя.", "Держится ровно."})
                QVERIFY2(text.contains(QString::fromUtf8(part)), part);
        QCOMPARE(reportMarks, (QStringList{QStringLiteral("уверен в себе"), QStringLiteral("тревожен")}));
    }
};

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true); // settings and save folders of a test only
    const TemporarySettings settings; // its own, apart from window tests running beside it
    QApplication app(argc, argv);
    DynamicsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "dynamics_test.moc"
