// Latency from a card click to the next cards painted, over whole tests through the real
// windows. Run under a display (xvfb-run); prints p50 and p99.
#include "gui/common/Application.h"
#include "app/Startup.h"
#include "bench/WindowWatch.h"
#include "gui/main/MainWindow.h"
#include "scoring/Lusher.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    TintoralApplication app(argc, argv);
    ClosingDialogs dialogs;
    UseDialogs(&dialogs);
    CreateWindows();
    FrmCard->show();
    if (!QTest::qWaitForWindowExposed(FrmCard))
        return 1;
    PaintWatch clock;
    // The cards, and the client area behind them (a grey that is chosen only uncovers it).
    QList<TCardShape*> cards;
    for (int slot = 0; slot < 5; ++slot)
        cards.append(FrmCard->findChild<TCardShape*>(QStringLiteral("S%1").arg(slot)));
    const QPlainTextEdit* welcome = FrmCard->findChild<QPlainTextEdit*>(QStringLiteral("TxtAbout"));
    for (TCardShape* card : cards)
        card->installEventFilter(&clock);
    FrmCard->centralWidget()->installEventFilter(&clock);

    std::vector<double> millis;
    QRandomGenerator random(7);
    for (int test = 0; test < 10; ++test) {
        FrmCard->StartTest();
        QCoreApplication::processEvents();
        while (FrmCard->FStep != 57 && !welcome->isVisible()) {
            QList<TCardShape*> shown;
            for (TCardShape* card : cards)
                if (card->isVisible())
                    shown.append(card);
            TCardShape* target = shown[int(random.bounded(qsizetype(shown.size())))];
            clock.painted = false;
            QElapsedTimer timer;
            timer.start();
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
            if (!QTest::qWaitFor([&] { return clock.painted; }, 1000))
                std::fputs("a click was never painted\n", stderr);
            millis.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    std::sort(millis.begin(), millis.end());
    const auto at = [&](double q) { return millis[std::min(millis.size() - 1, size_t(q * millis.size()))]; };
    std::printf("click-to-paint latency over %zu clicks: p50 %.2f ms, p99 %.2f ms (target p99 < 16 ms)\n",
                millis.size(), at(0.50), at(0.99));
    DestroyWindows();
    return 0;
}
