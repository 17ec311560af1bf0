// The strip above the report, the dynamics charts and the comparison of two tests,
// offscreen; widgets found by object name.
#include "report/Diag.h"
#include "report/RankingStrip.h"
#include "report/Result.h"
#include "tests/TestHosts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>

namespace {

// A whole test played through the sequencer: its report ranks 3 4 2 1 5 0 6 7.
QList<QByteArray> ComposedReport()
{
    HeadlessHost host;
    host.moment = QDateTime(QDate(2024, 5, 6), QTime(10, 0));
    host.locale = QLocale(QLocale::Russian, QLocale::Russia);
    PlayWholeTest(host);
    return host.report.Lines();
}

} // namespace

class DynamicsTest : public QObject {
    Q_OBJECT

private slots:
    void theResultsStripShowsTheRankingAndIndicatorsButNotInTheText()
    {
        TFrmRes window;
        const QList<QByteArray> lines = ComposedReport();
        window.LoadReport(lines);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* strip = window.findChild<RankingStrip*>(QStringLiteral("RankingStrip"));
        QVERIFY(strip);
        QVERIFY(strip->isVisible());
        QVERIFY2(strip->geometry().bottom() <= window.Txt->geometry().top(), "above the report text");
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
        QCOMPARE(window.Txt->toPlainText(), QString::fromUtf8(ReportAsUtf8(lines)).chopped(1));
        window.N6->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), window.Txt->toPlainText());

        // A report without the colour order line has no strip.
        window.LoadReport({"plain", "text"});
        QVERIFY(!strip->isVisible());
        window.LoadReport(lines);
        QVERIFY(strip->isVisible());
    }
};

QTEST_MAIN(DynamicsTest)
#include "dynamics_test.moc"
