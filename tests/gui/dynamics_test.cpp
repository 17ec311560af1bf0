// The strip above the report, the dynamics charts and the comparison of two tests,
// offscreen; widgets found by object name.
#include "gui/register/CompareView.h"
#include "gui/register/DynamicsView.h"
#include "register/StoredTest.h"
#include "report/Lookalikes.h"
#include "report/ReportFile.h"
#include "gui/report/RankingStrip.h"
#include "gui/report/ReportWindow.h"
#include "tests/support/TestHosts.h"
#include "tests/gui/WindowKit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QListWidget>
#include <QTableWidget>
#include <QValueAxis>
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

QList<QLineSeries*> LineSeries(QChartView* view)
{
    QList<QLineSeries*> lines;
    for (QAbstractSeries* series : view->chart()->series())
        lines.append(qobject_cast<QLineSeries*>(series));
    return lines;
}

// The point of a series as a position in the chart view's viewport.
QPoint ViewportPoint(QChartView* view, QLineSeries* series, const QPointF& value)
{
    return view->mapFromScene(view->chart()->mapToScene(view->chart()->mapToPosition(value, series)));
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

} // namespace

class DynamicsTest : public QObject {
    Q_OBJECT

private slots:
    void theResultsStripShowsTheRankingAndIndicatorsButNotInTheText()
    {
        ReportWindow window;
        const FinishedTest finished = WholeTest();
        const QList<QByteArray>& lines = finished.report.Lines();
        window.LoadReport(lines, finished.ranking);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        window.resize(760, 420);
        Shot(&window, "strip");
        auto* strip = window.findChild<RankingStrip*>(QStringLiteral("RankingStrip"));
        QVERIFY(strip);
        QVERIFY(strip->isVisible());
        QVERIFY2(strip->geometry().bottom() <= window.findChild<QPlainTextEdit*>(QStringLiteral("Txt"))->geometry().top(), "above the report text");
        auto* squares = strip->findChild<ColourSquares*>(QStringLiteral("RankingSquares"));
        QVERIFY(squares);
        QCOMPARE(squares->Ranking(), (std::optional<ColourRanking>{{3, 4, 2, 1, 5, 0, 6, 7}}));
        const QImage image = squares->grab().toImage();
        for (int place : {0, 5, 7}) {
            const QPoint centre = squares->SquareRect(place).center() * image.devicePixelRatio();
            QCOMPARE(image.pixelColor(centre), CardColour((*squares->Ranking())[place]));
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
        QCOMPARE(window.findChild<QPlainTextEdit*>(QStringLiteral("Txt"))->toPlainText(), QString::fromUtf8(ReportAsUtf8(lines)).chopped(1));
        window.findChild<QAction*>(QStringLiteral("N6"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), ReadableCyrillic(window.findChild<QPlainTextEdit*>(QStringLiteral("Txt"))->toPlainText()));

        // A report given without a ranking has no strip.
        window.LoadReport({"plain", "text"});
        QVERIFY(!strip->isVisible());
        window.LoadReport(lines, finished.ranking);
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

        // Drawn oldest first; each colour's line in the colour itself, its y the place.
        QCOMPARE(view.Tests().size(), count);
        QCOMPARE(view.Tests().first().id, tests.last().id);
        const QList<QLineSeries*> places = LineSeries(view.PlacesView());
        QCOMPARE(places.size(), 8);
        for (int colour = 0; colour < 8; ++colour) {
            QCOMPARE(places[colour]->pen().color(), CardColour(colour));
            QCOMPARE(places[colour]->count(), count);
            for (int k = 0; k < count; k += 37) {
                const ColourRanking& ranking = view.Tests()[k].ranking;
                const qreal place = qreal(std::find(ranking.begin(), ranking.end(), colour) - ranking.begin() + 1);
                QCOMPARE(places[colour]->at(k), QPointF(view.Tests()[k].moment.toMSecsSinceEpoch(), place));
            }
        }
        auto* placeAxis = qobject_cast<QValueAxis*>(view.PlacesView()->chart()->axes(Qt::Vertical).first());
        QVERIFY(placeAxis->isReverse());
        QCOMPARE(placeAxis->min(), 1.0);
        QCOMPARE(placeAxis->max(), 8.0);
        // Place 1 is drawn above place 8.
        QVERIFY(view.PlacesView()->chart()->mapToPosition(QPointF(0, 1), places[0]).y()
                < view.PlacesView()->chart()->mapToPosition(QPointF(0, 8), places[0]).y());
        // Every test lies inside the time axis, a single one too.
        auto* time = qobject_cast<QDateTimeAxis*>(view.PlacesView()->chart()->axes(Qt::Horizontal).first());
        QVERIFY(time->min() < view.Tests().first().moment && view.Tests().last().moment < time->max());

        const QList<QLineSeries*> indicators = LineSeries(view.IndicatorsView());
        QCOMPARE(indicators.size(), 3);
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(indicators[k]->count(), count);
            QCOMPARE(indicators[k]->name(), IndicatorCode(IndicatorKind(k)));
        }
        const Indicators last = *ComputeIndicators(view.Tests().last().ranking);
        QCOMPARE(indicators[VegetativeIndicator]->at(count - 1).y(), last.Vegetative());
        QCOMPARE(indicators[DeviationIndicator]->at(count - 1).y(), qreal(last.deviation));
        QVERIFY(!view.grab().isNull());
        if (count == 2)
            Shot(&view, "dynamics-two");

        // Hovering a point names the test; clicking it asks to open that test.
        const int index = count / 2;
        QLineSeries* series = places[3];
        const QPoint at = ViewportPoint(view.PlacesView(), series, series->at(index));
        QTest::mouseMove(view.PlacesView()->viewport(), at);
        auto* status = view.findChild<QLabel*>(QStringLiteral("DynamicsStatus"));
        QTRY_COMPARE(status->text(), view.PointText(index));
        QVERIFY(status->text().startsWith(view.Tests()[index].moment.toString(QStringLiteral("dd.MM.yyyy hh:mm"))));
        QVERIFY(status->text().contains(QStringLiteral("СО ")));
        if (count == 200) {
            // The README's picture: a subject's dozen tests, the pointer on one of them.
            DynamicsView shown;
            shown.resize(900, 640);
            shown.SetTests(Course(12));
            shown.show();
            QVERIFY(QTest::qWaitForWindowExposed(&shown));
            QLineSeries* red = LineSeries(shown.PlacesView())[3];
            QTest::mouseMove(shown.PlacesView()->viewport(), ViewportPoint(shown.PlacesView(), red, red->at(7)));
            Shot(&shown, "dynamics");
        }
        QSignalSpy opened(&view, &DynamicsView::testActivated);
        QTest::mouseClick(view.PlacesView()->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened[0][0].value<QUuid>(), view.Tests()[index].id);

        // Drawn again for other tests: the same axes, the new lines only.
        view.SetTests(Course(3));
        QCOMPARE(view.PlacesView()->chart()->axes().size(), 2);
        QCOMPARE(view.IndicatorsView()->chart()->axes().size(), 3);
        QCOMPARE(LineSeries(view.PlacesView()).size(), 8);
        QCOMPARE(LineSeries(view.PlacesView())[0]->count(), 3);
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
        const StoredTest earlier = TestWith(QDateTime(QDate(2024, 2, 1), QTime(9, 0)), {3, 4, 2, 5, 1, 6, 0, 7}, keys);
        const StoredTest later = TestWith(QDateTime(QDate(2024, 3, 1), QTime(9, 0)), {4, 3, 2, 5, 1, 6, 7, 0}, laterKeys);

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

        auto texts = [&](const char* name) {
            QStringList items;
            auto* list = view.findChild<QListWidget*>(QString::fromLatin1(name));
            for (int k = 0; k < list->count(); ++k)
                items.append(list->item(k)->text());
            return items;
        };
        const QStringList changed = texts("CompareChanged");
        QCOMPARE(changed.size(), 5);
        QCOMPARE(changed[0], QStringLiteral("Результаты по выбору 8 цветов  3 4 2 5 1 6 0 7 → 4 3 2 5 1 6 7 0"));
        QCOMPARE(changed[1], QStringLiteral("По устремлению:  6|+3+4 → 6|+4+3"));
        QCOMPARE(changed[4], QStringLiteral("Общая эмоциональная структура  14|+1+2 → 14|+1+2, 14|-3-4"));
        const QStringList unchanged = texts("CompareUnchanged");
        QCOMPARE(unchanged.size(), 8);
        QVERIFY(unchanged.contains(QStringLiteral("Результаты по выбору серого цвета")));
        QVERIFY(unchanged.contains(QStringLiteral("По состоянию:")));
        QVERIFY(!view.grab().isNull());
        Shot(&view, "compare");
    }
};

QTEST_MAIN(DynamicsTest)
#include "dynamics_test.moc"
