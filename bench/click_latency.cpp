// Latency from a card click to the next cards painted, over whole tests through the real
// windows. Run under a display (xvfb-run); prints p50 and p99.
#include "bench/WindowWatch.h"
#include "gui/common/Application.h"
#include "gui/main/CardShape.h"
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
    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    PaintWatch clock;
    // The cards, and the client area behind them (a grey that is chosen only uncovers it).
    QList<CardShape*> cards;
    for (int slot = 0; slot < 5; ++slot)
        cards.append(window.findChild<CardShape*>(QStringLiteral("S%1").arg(slot)));
    const QPlainTextEdit* welcome = window.findChild<QPlainTextEdit*>(QStringLiteral("TxtAbout"));
    for (CardShape* card : cards)
        card->installEventFilter(&clock);
    window.centralWidget()->installEventFilter(&clock);

    std::vector<double> millis;
    QRandomGenerator random(7);
    for (int test = 0; test < 10; ++test) {
        window.StartTestFor(std::nullopt);
        QCoreApplication::processEvents();
        // A click on the instruction screen dismisses it: unlike a key, it needs no window
        // manager to give the window the focus.
        if (QWidget* instruction = window.findChild<QWidget*>(QStringLiteral("InstructionScreen")); instruction && instruction->isVisible()) {
            QTest::mouseClick(instruction, Qt::LeftButton);
            if (!QTest::qWaitFor([&] { return !instruction->isVisible(); }, 2000)) {
                std::fputs("click_latency: the instruction screen stays\n", stderr);
                return 1;
            }
        }
        // A whole test takes well under a thousand clicks; the bound keeps a fault from looping.
        for (int click = 0; click < 1000 && window.Step != 57 && !welcome->isVisible(); ++click) {
            QList<CardShape*> shown;
            for (CardShape* card : cards)
                if (card->isVisible())
                    shown.append(card);
            if (shown.isEmpty()) {
                std::fputs("click_latency: no card to click\n", stderr);
                return 1;
            }
            CardShape* target = shown[int(random.bounded(qsizetype(shown.size())))];
            clock.painted = false;
            QElapsedTimer timer;
            timer.start();
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
            if (!QTest::qWaitFor([&] { return clock.painted; }, 1000))
                std::fputs("a click was never painted\n", stderr);
            millis.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    if (millis.empty()) {
        std::fputs("click_latency: no click was measured\n", stderr);
        return 1;
    }
    std::sort(millis.begin(), millis.end());
    const auto at = [&](double q) { return millis[std::min(millis.size() - 1, size_t(q * millis.size()))]; };
    std::printf("click-to-paint latency over %zu clicks: p50 %.2f ms, p99 %.2f ms (target p99 < 16 ms)\n",
                millis.size(), at(0.50), at(0.99));
    return 0;
}
