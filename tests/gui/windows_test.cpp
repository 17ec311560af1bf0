// The real windows, offscreen, driven through their seams instead of waiting for a person.
#include "about/About.h"
#include "app/Application.h"
#include "app/Seams.h"
#include "app/Startup.h"
#include "cards/CardLayout.h"
#include "cards/CardPane.h"
#include "cards/Warn.h"
#include "report/Diag.h"
#include "report/ReportLines.h"
#include "report/Result.h"
#include "scoring/Lusher.h"
#include "texts/Text.h"

#include "ui_About.h"
#include "ui_Warn.h"

#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QtTest>

#include <stdexcept>

namespace {

const QString Title = TintoralTitle();

QString Caption(int section) { return SectionCaption(Title, section); }

QWidget* Client() { return FrmCard->centralWidget(); }

void ResizeClient(int width, int height)
{
    FrmCard->resize(width, height + FrmCard->MnuMain->height());
    QCoreApplication::processEvents();
    QCOMPARE(Client()->size(), QSize(width, height));
}

int VisibleCards()
{
    int n = 0;
    for (TCardShape* card : FrmCard->FCards)
        n += card->isVisible();
    return n;
}

void ClickSlot(int slot, Qt::MouseButton button = Qt::LeftButton)
{
    QVERIFY(FrmCard->FCards[slot]->isVisible());
    QTest::mouseClick(FrmCard->FCards[slot], button, {}, QPoint(5, 5));
}

// Clicks the visible card of this colour.
void ClickColour(TColor colour, Qt::MouseButton button = Qt::LeftButton)
{
    for (int k = 0; k < 5; ++k)
        if (FrmCard->FCards[k]->isVisible() && FrmCard->FCards[k]->brushColor() == colour) {
            ClickSlot(k, button);
            return;
        }
    QFAIL("no card shows that colour");
}

void PlayGreys()
{
    for (int slot : {1, 3, 0, 2})
        ClickSlot(slot);
}

// Eight colours by a fixed preference, the earlier colour winning: no tie, no dialog.
void PlayEightColours(const QList<int>& preference = {3, 4, 2, 1, 5, 0, 6, 7})
{
    for (int n = 0; n < 28; ++n) {
        const TPairItem& pair = FrmCard->Session.TestResults.Pairs[FrmCard->Session.TestResults.PairPos];
        const int winner = preference.indexOf(pair.first) < preference.indexOf(pair.second) ? pair.first : pair.second;
        ClickColour(EightColors[winner], n % 3 == 0 ? Qt::RightButton : Qt::LeftButton);
    }
}

// Colour a beats b by a cycle that leaves four tied pairs: contradictory.
void PlayContradictoryEightColours()
{
    for (int n = 0; n < 28; ++n) {
        const TPairItem& pair = FrmCard->Session.TestResults.Pairs[FrmCard->Session.TestResults.PairPos];
        const int d = (pair.second - pair.first + 8) % 8;
        const bool firstWins = (d >= 1 && d <= 3) || (d == 4 && pair.first < pair.second);
        ClickSlot(firstWins ? 0 : 1);
    }
}

// The tally index with the most wanted rank wins every pair.
void PlayFourColourSections(int sections)
{
    const int rank[4] = {3, 1, 2, 0};
    for (int s = 0; s < sections; ++s) {
        const int row = SectionOfStep(FrmCard->FStep) - 3;
        for (int n = 0; n < 6; ++n) {
            auto indexOf = [&](TColor c) {
                for (int k = 0; k < 4; ++k)
                    if (Palette[FourColorPalette[row][k]] == c)
                        return k;
                return -1;
            };
            const int left = indexOf(FrmCard->FCards[0]->brushColor());
            const int right = indexOf(FrmCard->FCards[1]->brushColor());
            ClickSlot(rank[left] > rank[right] ? 0 : 1);
        }
    }
}

// With TINTORAL_SCREENSHOTS set to a folder, the test leaves pictures of the windows there
// (run it under xvfb-run to have them drawn by a real X server).
void Shot(QWidget* window, const char* name)
{
    const QByteArray folder = qgetenv("TINTORAL_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QCoreApplication::processEvents();
    window->grab().save(QString::fromLocal8Bit(folder) + u'/' + QLatin1String(name) + QStringLiteral(".png"));
}

class ThrowingObject : public QObject {
protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("Something broke");
        return QObject::event(e);
    }
};

} // namespace

class WindowsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        seams::Get() = seams::Queues{};
        seams::Get().active = true;
        CreateWindows();
        FrmCard->SetClock([] { return 1294218423u; });
        FrmCard->show();
        QVERIFY(QTest::qWaitForWindowExposed(FrmCard));
        FrmCard->activateWindow();
        QCoreApplication::processEvents();
    }

    void cleanup() { DestroyWindows(); }

    void startUpCreatesTheWindowsInOrderAndShowsTheIdleScreen()
    {
        const QList<QDialog*> dialogs = FrmCard->findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
        QCOMPARE(dialogs.size(), 3);
        QCOMPARE(dialogs[0], static_cast<QDialog*>(FrmWarn));
        QCOMPARE(dialogs[1], static_cast<QDialog*>(FrmRes));
        QCOMPARE(dialogs[2], static_cast<QDialog*>(FrmAbout));
        QCOMPARE(Client()->size(), QSize(587, 620));
        QCOMPARE(FrmCard->windowTitle(), Title);
        QVERIFY(FrmCard->TxtAbout->isVisible());
        QCOMPARE(FrmCard->TxtAbout->geometry(), QRect(4, 4, 579, 612));
        QVERIFY(!FrmCard->Title->isVisible());
        QVERIFY(FrmCard->N2->isVisible());
        QVERIFY(!FrmCard->N6->isVisible());
        QCOMPARE(VisibleCards(), 0);
        Shot(FrmCard, "idle");
        const QStringList welcome = FrmCard->TxtAbout->toPlainText().split(u'\n');
        QCOMPARE(welcome.size(), 38);
        for (const QString& line : welcome)
            QVERIFY2(line.size() <= 70, qPrintable(line));
        FrmCard->resize(10, 10);
        QCoreApplication::processEvents();
        QVERIFY(Client()->width() >= 564 && Client()->height() >= 392);
    }

    void cardsFollowTheLayoutOnEveryResizeHiddenOnesToo()
    {
        FrmCard->N2->trigger();
        QCOMPARE(FrmCard->windowTitle(), Caption(1));
        QVERIFY(FrmCard->Title->isVisible());
        QCOMPARE(FrmCard->Title->grab().toImage().pixelColor(2, 2), QColor(Qt::white));
        QVERIFY(!FrmCard->TxtAbout->isVisible());
        QCOMPARE(VisibleCards(), 5);
        for (int k = 0; k < 5; ++k)
            QCOMPARE(FrmCard->FCards[k]->brushColor(), Palette[k]);
        Shot(FrmCard, "greys");
        ClickSlot(4);
        for (QSize client : {QSize(564, 392), QSize(1000, 400), QSize(587, 620)}) {
            ResizeClient(client.width(), client.height());
            const auto rects = LayoutCards(5, client.width(), client.height());
            for (int k = 0; k < 5; ++k)
                QCOMPARE(FrmCard->FCards[k]->geometry(), QRect(rects[k].left, rects[k].top, rects[k].side, rects[k].side));
            QVERIFY(FrmCard->FCards[4]->isHidden());
            QCOMPARE(FrmCard->Title->width(), client.width() + 23);
        }
        for (int slot : {0, 1, 2})
            ClickSlot(slot);
        QCOMPARE(FrmCard->windowTitle(), Caption(2));
        QCOMPARE(VisibleCards(), 2);
        QCOMPARE(FrmCard->FCards[0]->geometry(), QRect(8, 182, 281, 281));
        QCOMPARE(FrmCard->FCards[1]->geometry(), QRect(297, 182, 281, 281));
        Shot(FrmCard, "pair");
        ResizeClient(1000, 400);
        QCOMPARE(FrmCard->FCards[0]->geometry(), QRect(94, 33, 359, 359));
        QCOMPARE(FrmCard->FCards[1]->geometry(), QRect(547, 33, 359, 359));
    }

    void aWholeTestClickedCardByCardEndsInTheReportWindow()
    {
        QTemporaryDir dir;
        QList<QByteArray> shown;
        QString copied;
        QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        seams::Get().resultVisits.append([&] {
            QVERIFY(FrmCard->TxtAbout->isVisible()); // idle before the report
            QCOMPARE(FrmCard->windowTitle(), Title);
            shown = FrmRes->ReportLines();
            FrmRes->show();
            Shot(FrmRes, "report");
            FrmRes->hide();
            QCOMPARE(FrmRes->Txt->textCursor().position(), 0);
            QVERIFY(!FrmRes->Txt->textCursor().hasSelection());
            QVERIFY(FrmRes->Txt->isReadOnly());

            seams::Get().saveFileNames = {dir.filePath(QStringLiteral("report")), QString()};
            FrmRes->N2->trigger(); // typed without an extension: .TXT is added
            FrmRes->N2->trigger(); // cancelled: nothing happens

            FrmRes->Txt->moveCursor(QTextCursor::End);
            FrmRes->N6->trigger();
            copied = QGuiApplication::clipboard()->text();
            QCOMPARE(FrmRes->Txt->textCursor().position(), 0);
            QVERIFY(!FrmRes->Txt->textCursor().hasSelection());

            seams::Get().printSetups = {
                [&](QPrinter& printer) {
                    printer.setOutputFormat(QPrinter::PdfFormat);
                    printer.setOutputFileName(pdf);
                    return true;
                },
                [&](QPrinter& printer) {
                    printer.setOutputFormat(QPrinter::PdfFormat);
                    printer.setOutputFileName(dir.filePath(QStringLiteral("no/such/folder/x.pdf")));
                    return true;
                },
                [](QPrinter&) { return false; }};
            FrmRes->N3->trigger();
            FrmRes->N3->trigger();
            FrmRes->N3->trigger();
        });

        FrmCard->N2->trigger();
        PlayGreys();
        PlayEightColours();
        PlayFourColourSections(5);
        QCOMPARE(FrmCard->FStep, 57);
        QVERIFY(seams::Get().resultVisits.isEmpty());

        // The report: the one the composer makes of these results, and every chapter's key.
        QVERIFY(shown.size() > 60);
        QCOMPARE(shown[2], ToCp1251(QStringLiteral("Результаты по выбоpу сеpого цвета")));
        QVERIFY(shown.contains("{ 3 4 2 1 5 0 6 7 }"));
        QVERIFY(!shown.contains(SplitLines(ContradictionLine)[0]));

        QFile saved(dir.filePath(QStringLiteral("report.TXT")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), ReportFileBytes(shown));
        QCOMPARE(copied, FromCp1251(ReportFileBytes(shown)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).chopped(1));

        QVERIFY(QFileInfo(pdf).size() > 1000);
        QCOMPARE(seams::Get().messages.size(), 1); // the failed print only
        QCOMPARE(seams::Get().messages[0].title, QStringLiteral("Ошибка печати"));
        QCOMPARE(seams::Get().messages[0].text, QStringLiteral("Невозможно распечатать результаты!"));
    }

    void aSaveThatFailsShowsTheErrorBoxAndTheWindowStays()
    {
        FrmRes->LoadReport({"a", "b"});
        seams::Get().saveFileNames = {QStringLiteral("/no/such/folder/r.TXT")};
        FrmRes->N2->trigger();
        QCOMPARE(seams::Get().messages.size(), 1);
        QCOMPARE(seams::Get().messages[0].title, Title);
        QVERIFY(seams::Get().messages[0].text.startsWith(QStringLiteral("Cannot create file /no/such/folder/r.TXT")));
        QVERIFY(seams::Get().messages[0].text.endsWith(u'.'));
        QCOMPARE(FrmRes->Txt->toPlainText(), QStringLiteral("a\nb"));
    }

    void f2MidTestStartsAgainAndF3ReturnsToIdle()
    {
        QTest::keyClick(FrmCard, Qt::Key_F2); // works while N2 is visible
        QCOMPARE(FrmCard->windowTitle(), Caption(1));
        PlayGreys();
        PlayEightColours();
        PlayFourColourSections(2);
        ClickSlot(0);
        QVERIFY(!FrmCard->N2->isVisible());
        QTest::keyClick(FrmCard, Qt::Key_F2); // and while it is hidden
        QCOMPARE(FrmCard->windowTitle(), Caption(1));
        QCOMPARE(VisibleCards(), 5);
        for (const auto& row : FrmCard->Session.TestResults.FourTally)
            for (int v : row)
                QCOMPARE(v, 0);
        QTest::keyClick(FrmCard, Qt::Key_F3);
        QCOMPARE(FrmCard->windowTitle(), Title);
        QCOMPARE(VisibleCards(), 0);
        QVERIFY(FrmCard->TxtAbout->isVisible());
        QVERIFY(FrmCard->N2->isVisible());
    }

    void contradictionDialogAnswers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("section"); // 0: idle
        QTest::newRow("repeat") << 1 << 2;
        QTest::newRow("continue") << 2 << 3;
        QTest::newRow("stop") << 3 << 0;
        QTest::newRow("closed") << 0 << 3;
    }

    void contradictionDialogAnswers()
    {
        QFETCH(int, answer);
        QFETCH(int, section);
        FrmCard->move(335, 199);
        seams::Get().warnAnswers = {answer};
        FrmCard->N2->trigger();
        PlayGreys();
        PlayContradictoryEightColours();
        QCOMPARE(FrmWarn->FAnswer, answer);
        const QRect m = FrmCard->frameGeometry();
        const DialogPlace place = CentreOver(m.left(), m.top(), m.width(), m.height(), WarnOuterWidth, WarnOuterHeight);
        QCOMPARE(FrmWarn->pos(), QPoint(place.left, place.top));
        if (section == 0) {
            QCOMPARE(FrmCard->windowTitle(), Title);
            QCOMPARE(VisibleCards(), 0);
            QVERIFY(FrmCard->TxtAbout->isVisible());
            return;
        }
        QCOMPARE(FrmCard->windowTitle(), Caption(section));
        QCOMPARE(VisibleCards(), 2);
        if (section == 3) {
            QCOMPARE(FrmCard->FCards[0]->brushColor(), Palette[7]);
            QCOMPARE(FrmCard->FCards[1]->brushColor(), Palette[17]);
        }
    }

    void dialogsWithoutCancelIgnoreEscapeAndHaveNoCloseButton()
    {
        for (QDialog* dialog : {static_cast<QDialog*>(FrmWarn), static_cast<QDialog*>(FrmAbout)}) {
            QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
            QVERIFY(!(dialog->windowFlags() & Qt::WindowSystemMenuHint));
            dialog->show();
            QTest::keyClick(dialog, Qt::Key_Escape);
            QVERIFY(dialog->isVisible());
            dialog->hide();
        }
        FrmWarn->show();
        // The advice line fits its designed 359 pixels in the stand-in font, unwrapped.
        const QFontMetrics advice(FrmWarn->ui->Label1->font());
        QVERIFY(advice.horizontalAdvance(FrmWarn->ui->Label1->text()) <= FrmWarn->ui->Label1->width());
        QVERIFY(advice.height() <= FrmWarn->ui->Label1->height() + 2);
        FrmWarn->ui->BtnStop->click();
        QCOMPARE(FrmWarn->FAnswer, 3);
        QVERIFY(!FrmWarn->isVisible());
        // Enter acts on the focused button, whichever it is.
        FrmWarn->show();
        FrmWarn->ui->BtnContinue->setFocus();
        QTest::keyClick(FrmWarn->ui->BtnContinue, Qt::Key_Return);
        QCOMPARE(FrmWarn->FAnswer, 2);
        QVERIFY(!FrmWarn->isVisible());
        FrmAbout->show();
        FrmAbout->ui->Button1->setFocus();
        QTest::keyClick(FrmAbout->ui->Button1, Qt::Key_Return);
        QVERIFY(!FrmAbout->isVisible());
    }

    void aboutBoxFollowsTheMainWindow()
    {
        FrmCard->move(100, 50);
        FrmCard->N5->trigger();
        QCOMPARE(seams::Get().aboutShows, 1);
        QCOMPARE(FrmAbout->pos(), FrmCard->frameGeometry().topLeft() + QPoint(4, 4));
        QCOMPARE(FrmAbout->ui->LblTitle->text(), QStringLiteral("Tintoral 2.0 (Jan 13 2011)"));
        QCOMPARE(FrmAbout->ui->Button1->text(), QStringLiteral("O&k"));
        QCOMPARE(FrmAbout->ui->Memo1->toPlainText().split(u'\n').size(), 5);
    }

    // Clicks anywhere, resizes, F2 and F3, and random dialog answers: nothing crashes, no
    // modal window is left open, and the screen always shows what the step says.
    void randomEventsLeaveNoStuckWindow()
    {
        const quint32 seed = qEnvironmentVariableIsSet("TINTORAL_EVENT_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("TINTORAL_EVENT_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("random events: seed %u (replay with TINTORAL_EVENT_SEED=%u)", seed, seed);
        QRandomGenerator random(seed);
        int reports = 0;
        for (int event = 0; event < 4000; ++event) {
            seams::Get().warnAnswers = {int(random.bounded(4))};
            seams::Get().resultVisits = {[&] { ++reports; }};
            const quint32 kind = random.bounded(100);
            if (kind < 2) {
                QTest::keyClick(FrmCard, Qt::Key_F2);
            } else if (kind < 3) {
                QTest::keyClick(FrmCard, Qt::Key_F3);
            } else if (kind < 5) {
                FrmCard->resize(int(random.bounded(400, 1400)), int(random.bounded(300, 1000)));
                QCoreApplication::processEvents();
            } else if (kind < 40) {
                const QPoint at(int(random.bounded(Client()->width())), int(random.bounded(Client()->height())));
                QTest::mouseClick(Client()->childAt(at) ? Client()->childAt(at) : Client(),
                                  random.bounded(2) ? Qt::LeftButton : Qt::RightButton, {},
                                  Client()->childAt(at) ? Client()->childAt(at)->mapFrom(Client(), at) : at);
            } else {
                // A click on a visible card: a test that makes progress.
                QList<int> shown;
                for (int k = 0; k < 5; ++k)
                    if (FrmCard->FCards[k]->isVisible())
                        shown.append(k);
                if (!shown.isEmpty())
                    ClickSlot(shown[int(random.bounded(qsizetype(shown.size())))]);
            }
            QVERIFY2(QApplication::activeModalWidget() == nullptr, qPrintable(QStringLiteral("seed %1").arg(seed)));
            const int cards = VisibleCards();
            const int section = SectionOfStep(FrmCard->FStep);
            if (FrmCard->TxtAbout->isVisible()) {
                QCOMPARE(cards, 0);
            } else if (section == 1 && FrmCard->FStep <= 4) {
                QCOMPARE(cards, 6 - FrmCard->FStep);
                QCOMPARE(FrmCard->windowTitle(), Caption(1));
            } else {
                QCOMPARE(cards, 2);
                QCOMPARE(FrmCard->windowTitle(), Caption(section));
            }
        }
        qInfo("random events: %d reports shown", reports);
    }

    void anExceptionInAHandlerIsShownAndTheApplicationGoesOn()
    {
        ThrowingObject object;
        QCoreApplication::sendEvent(&object, new QEvent(QEvent::User));
        QCOMPARE(seams::Get().messages.size(), 1);
        QCOMPARE(seams::Get().messages[0].title, Title);
        QCOMPARE(seams::Get().messages[0].text, QStringLiteral("Something broke."));
        QCOMPARE(ErrorBoxText(QStringLiteral("Done.")), QStringLiteral("Done."));
        QCOMPARE(ErrorBoxText(QStringLiteral("Done!")), QStringLiteral("Done!"));
        QCOMPARE(ErrorBoxText(QStringLiteral("Ошибка")), QStringLiteral("Ошибка."));
    }
};

int main(int argc, char** argv)
{
    TintoralApplication app(argc, argv);
    WindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "windows_test.moc"
