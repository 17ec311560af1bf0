// The real windows, offscreen, their dialogs answered by a script instead of a person.
#include "cards/CardLayout.h"
#include "gui/common/Application.h"
#include "gui/common/ExaminerDialog.h"
#include "gui/main/AboutDialog.h"
#include "gui/main/CardShape.h"
#include "gui/main/ContradictionDialog.h"
#include "gui/main/InstructionScreen.h"
#include "gui/main/MainWindow.h"
#include "gui/register/AppRegister.h"
#include "gui/register/AssignDialog.h"
#include "gui/register/CompareView.h"
#include "gui/register/ConnectionDialog.h"
#include "gui/register/DynamicsView.h"
#include "gui/register/ExportDialog.h"
#include "gui/register/InviteDialog.h"
#include "gui/register/LinksDialog.h"
#include "gui/register/RegisterWindow.h"
#include "gui/register/SubjectDialog.h"
#include "gui/register/ViewWindow.h"
#include "gui/report/RankingStrip.h"
#include "gui/report/ReportWindow.h"
#include "report/Lookalikes.h"
#include "report/ReportFile.h"
#include "report/ReportLines.h"
#include "scoring/Lusher.h"
#include "tests/gui/ScriptedDialogs.h"
#include "tests/support/RegisterTestKit.h"
#include "tests/gui/WindowKit.h"
#include "texts/Text.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QClipboard>
#include <QDir>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyleHints>
#include <QToolBar>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QtTest>

#include <stdexcept>

namespace {

// Set before main() runs and so before an application object exists; TintoralTitle() must not need
// one.
const QString Title = TintoralTitle();

QString Caption(int section) { return SectionCaption(Title, section); }

QWidget* Client() { return Main().centralWidget(); }
QPlainTextEdit* Welcome() { return Part<QPlainTextEdit>(&Main(), "welcomeText"); }
QLabel* Instruction() { return Part<QLabel>(&Main(), "instructionLine"); }
QAction* MainItem(const char* name) { return Part<QAction>(&Main(), name); }

void ResizeClient(int width, int height)
{
    // The menu bar is part of the window's height but not of the client's, so it is added: a
    // client of 1000x400 needs a window 400 pixels plus the menu bar high. A size below the
    // window's minimum fails the comparison below.
    Main().resize(width, height + Main().menuBar()->height());
    // The layout reacts to the resize while events are processed; measuring before that could give
    // the old places.
    QCoreApplication::processEvents();
    QCOMPARE(Client()->size(), QSize(width, height));
}

// The whole screen, named after its size in device pixels and its scale factor, e.g.
// screen-1366x768-x2-greys.png (under xvfb-run a real X server draws it).
void ScreenShot(const char* name)
{
    // Without this variable, or with an empty one, no pictures are taken. The folder has to exist
    // already, since save() does not create it.
    const QByteArray folder = qgetenv("TINTORAL_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QCoreApplication::processEvents();
    QScreen* screen = Main().screen();
    // The screen's geometry is in scaled units. A 1366x768 screen at factor 2 reports 683x384, and
    // multiplying by the factor gives back the real pixels for the file name.
    const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
    const QString file = QStringLiteral("%1/screen-%2x%3-x%4-%5.png")
                             .arg(QString::fromLocal8Bit(folder))
                             .arg(pixels.width())
                             .arg(pixels.height())
                             .arg(screen->devicePixelRatio())
                             .arg(QLatin1String(name));
    screen->grabWindow(0).save(file);
}

// Where the cards of `count` slots stand in the client: as the layout puts them in the
// whole client, unless one would reach into the foot line; then in the client above it.
std::array<CardRect, 5> ExpectedCards(int count)
{
    const int width = Client()->width(), height = Client()->height();
    // The foot line's place is read from the live label, so call this after the window has its new
    // size and its events are processed.
    const int footTop = Part<QLabel>(&Main(), "Progress")->geometry().top();
    const auto rects = LayoutCards(count, width, height);
    // One card over the line is enough to lay all of them out again in the lower height, so the
    // cards stay the same size. A card that ends exactly at footTop still counts as clear.
    for (int k = 0; k < count; ++k)
        if (rects[k].top + rects[k].side > footTop)
            return LayoutCards(count, width, footTop);
    return rects;
}

// Turns a slot's left, top and side into the square that Card(slot)->geometry() should equal. The
// slot has to be below the count the layout was made for.
QRect CardPlace(const std::array<CardRect, 5>& rects, int slot)
{
    return QRect(rects[slot].left, rects[slot].top, rects[slot].side, rects[slot].side);
}

QPlainTextEdit* ReportView() { return Part<QPlainTextEdit>(&Report(), "reportText"); }
void TriggerReportItem(const char* item) { Part<QAction>(&Report(), item)->trigger(); }

// The contradiction dialog's answer as the button that gives it; 0 closes it without one.
ScriptedDialogs::Answer WarnAnswer(int answer)
{
    // The index is the number the dialog reports through LastAnswer(): 1 repeat, 2 continue, 3
    // stop. The null entry keeps those numbers in step and is not read, because 0 is handled
    // before the lookup. Other values would read outside the array.
    static const char* const buttons[] = {nullptr, "BtnRepeat", "BtnContinue", "BtnStop"};
    return answer == 0 ? Close() : Click(QLatin1String(buttons[answer]));
}

// Stands in for a handler that fails: it throws from event(), where the exception comes out
// through the application's event delivery.
class ThrowingObject : public QObject {
protected:
    bool event(QEvent* e) override
    {
        // Other events go to the base class, so creating and destroying the object stays ordinary.
        if (e->type() == QEvent::User)
            throw std::runtime_error("Something broke");
        return QObject::event(e);
    }
};


// What of the window's own texts is cut: a button narrower than its text, a label narrower
// or lower than its text needs; one line each, empty when nothing is.
QStringList CutTexts(QWidget* window)
{
    // Measures the laid-out widgets, so the window must be shown and its events processed first.
    // The result is a list and not a failed check, so that one message can name all the cut texts
    // of a window.
    QStringList cut;
    for (QWidget* part : window->findChildren<QWidget*>()) {
        // findChildren() also goes down into dialogs that are children of this window but windows
        // of their own. Comparing window() leaves them out; they are measured when they are passed
        // in themselves.
        if (!part->isVisible() || part->window() != window)
            continue;
        // Parts without an object name are reported by their class name, so that a message still
        // points somewhere.
        const QString name = part->objectName().isEmpty() ? QString::fromLatin1(part->metaObject()->className())
                                                          : part->objectName();
        if (auto* button = qobject_cast<QAbstractButton*>(part)) {
            // A button without text, such as one with an icon alone, has nothing to cut and is
            // passed over.
            if (!button->text().isEmpty() && button->width() < button->sizeHint().width())
                cut.append(QStringLiteral("%1 «%2»: %3 < %4").arg(name, button->text()).arg(button->width()).arg(button->sizeHint().width()));
        } else if (auto* label = qobject_cast<QLabel*>(part); label && !label->text().isEmpty()) {
            // A wrapped label trades width for height, so its need is the height at its present
            // width. A label on one line is checked both ways: for its height here and for its
            // least width in the next condition.
            const bool wraps = label->wordWrap();
            const int needed = wraps ? label->heightForWidth(label->contentsRect().width()) : label->sizeHint().height();
            // The margin on both sides is taken off the need before comparing. With a needed
            // height of 20 and a margin of 2, a contents height of 16 passes and 15 is reported.
            if (label->contentsRect().height() < needed - label->margin() * 2 || (!wraps && label->width() < label->minimumSizeHint().width()))
                cut.append(QStringLiteral("%1 «%2»: %3x%4").arg(name, label->text().left(40)).arg(label->width()).arg(label->height()));
        }
    }
    return cut;
}

} // namespace

class WindowsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The script is in place before the windows are made, so a message that appears while they
        // start is recorded and does not wait for a person.
        dialogs = std::make_unique<ScriptedDialogs>();
        QVERIFY(ShowFreshWindows());
    }

    void cleanup()
    {
        // A test that fails between its two F11 presses leaves the window in full screen. It goes
        // back to the normal state before it is destroyed.
        Main().setWindowState(Qt::WindowNoState);
        DestroyWindows();
        dialogs.reset();
    }

    void startUpBuildsNoOtherWindowAndShowsTheIdleScreen()
    {
        // The windows the main window owns are built when first asked for, each once, as its own.
        QVERIFY(Main().findChildren<QDialog*>(Qt::FindDirectChildrenOnly).isEmpty());
        for (QDialog* dialog : {static_cast<QDialog*>(&Contradiction()), static_cast<QDialog*>(&Report()),
                                static_cast<QDialog*>(&About())})
            QCOMPARE(dialog->parentWidget(), static_cast<QWidget*>(&Main()));
        QCOMPARE(&Report(), &Report());
        QCOMPARE(Main().findChildren<QDialog*>(Qt::FindDirectChildrenOnly).size(), 3);
        QCOMPARE(Client()->size(), QSize(587, 620));
        QCOMPARE(Main().windowTitle(), Title);
        QVERIFY(Welcome()->isVisible());
        QCOMPARE(Welcome()->geometry(), QRect(4, 4, 579, 612));
        QVERIFY(!Instruction()->isVisible());
        QVERIFY(MainItem("actionStartTest")->isVisible());
        QVERIFY(!MainItem("actionStopTest")->isVisible());
        QCOMPARE(VisibleCards(), 0);
        Shot(&Main(), "idle");
        const QStringList welcome = Welcome()->toPlainText().split(u'\n');
        QCOMPARE(welcome.size(), 38);
        for (const QString& line : welcome)
            QVERIFY2(line.size() <= 70, qPrintable(line));
        Main().resize(10, 10);
        QCoreApplication::processEvents();
        QVERIFY(Client()->width() >= 564 && Client()->height() >= 392);
    }

    void cardsFollowTheLayoutOnEveryResizeHiddenOnesToo()
    {
        MainItem("actionStartTest")->trigger();
        QCOMPARE(Main().windowTitle(), Caption(1));
        QVERIFY(Instruction()->isVisible());
        QCOMPARE(Instruction()->grab().toImage().pixelColor(2, 2), QColor(Qt::white));
        QVERIFY(!Welcome()->isVisible());
        QCOMPARE(VisibleCards(), 5);
        for (int k = 0; k < 5; ++k)
            QCOMPARE(Card(k)->Colour(), Palette[k]);
        Shot(&Main(), "greys");
        ClickSlot(4);
        for (QSize client : {QSize(564, 392), QSize(1000, 400), QSize(587, 620)}) {
            ResizeClient(client.width(), client.height());
            const auto rects = ExpectedCards(5);
            for (int k = 0; k < 5; ++k)
                QCOMPARE(Card(k)->geometry(), CardPlace(rects, k));
            QVERIFY(Card(4)->isHidden());
            QCOMPARE(Instruction()->width(), client.width() + 23);
        }
        for (int slot : {0, 1, 2})
            ClickSlot(slot);
        QCOMPARE(Main().windowTitle(), Caption(2));
        QCOMPARE(VisibleCards(), 2);
        QCOMPARE(Card(0)->geometry(), QRect(8, 182, 281, 281));
        QCOMPARE(Card(1)->geometry(), QRect(297, 182, 281, 281));
        Shot(&Main(), "pair");
        // As high as the client allows, the foot line below them.
        ResizeClient(1000, 400);
        const int footTop = Part<QLabel>(&Main(), "Progress")->geometry().top();
        QCOMPARE(footTop, 400 - Part<QLabel>(&Main(), "Progress")->height());
        const auto rects = LayoutCards(2, 1000, footTop);
        QCOMPARE(Card(0)->geometry(), CardPlace(rects, 0));
        QCOMPARE(Card(1)->geometry(), CardPlace(rects, 1));
        QCOMPARE(Card(0)->geometry().bottom(), footTop - 9);
    }

    void aWholeTestClickedCardByCardEndsInTheReportWindow()
    {
        QTemporaryDir dir;
        QList<QByteArray> shown;
        QString copied;
        QString pdf = dir.filePath(QStringLiteral("report.pdf"));
        const auto visit = [&] {
            QVERIFY(Welcome()->isVisible()); // idle before the report
            QCOMPARE(Main().windowTitle(), Title);
            shown = Report().Lines();
            Report().show();
            Shot(&Report(), "report");
            // The designed client area, 760 x 546 below the menu bar, holds the ranking
            // strip, where the test was taken, the answers' findings (cards clicked by a
            // machine are all too fast), the report view and the conclusion.
            const int menu = Part<QMenuBar>(&Report(), "menuBar")->height();
            const QWidget* strip = Report().findChild<RankingStrip*>();
            QVERIFY(strip && strip->isVisible());
            QCOMPARE(strip->geometry().top(), menu);
            QCOMPARE(Report().size(), QSize(760, 546 + menu));
            const QLabel* origin = Part<QLabel>(&Report(), "Origin");
            QCOMPARE(origin->text(), QStringLiteral("Где проведён: на этом компьютере"));
            QCOMPARE(origin->geometry().top(), menu + strip->height());
            const QLabel* validity = Part<QLabel>(&Report(), "Validity");
            QVERIFY(validity->isVisible());
            QVERIFY(validity->text().contains(QStringLiteral("Быстрые ответы")));
            QCOMPARE(validity->geometry().top(), origin->geometry().bottom() + 1);
            QCOMPARE(ReportView()->mapTo(&Report(), QPoint()).y(), validity->geometry().bottom() + 1);
            QCOMPARE(ReportView()->width(), 760);
            QVERIFY(ReportView()->height() > 250); // beside two lines of findings
            Report().hide();
            QCOMPARE(ReportView()->textCursor().position(), 0);
            QVERIFY(!ReportView()->textCursor().hasSelection());
            QVERIFY(ReportView()->isReadOnly());

            dialogs->Script(QStringLiteral("DlgSave"), {ChooseFile(dir.filePath(QStringLiteral("report"))), Close()});
            TriggerReportItem("actionSave"); // typed without an extension: .TXT is added
            TriggerReportItem("actionSave"); // cancelled: nothing happens

            ReportView()->moveCursor(QTextCursor::End);
            TriggerReportItem("actionCopy");
            copied = QGuiApplication::clipboard()->text();
            QCOMPARE(ReportView()->textCursor().position(), 0);
            QVERIFY(!ReportView()->textCursor().hasSelection());

            dialogs->printSetups = {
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
            TriggerReportItem("actionPrint");
            TriggerReportItem("actionPrint");
            TriggerReportItem("actionPrint");
        };

        MainItem("actionStartTest")->trigger();
        PlayWholeTest();
        QCOMPARE(Step(), 57);
        QVERIFY(Report().isVisible()); // not modal: shown, and the main window is idle beside it
        QVERIFY(!QApplication::activeModalWidget());
        visit();

        // The report: the one the composer makes of these results, and every chapter's key.
        QVERIFY(shown.size() > 60);
        QCOMPARE(shown[2], ToCp1251(QStringLiteral("Результаты по выбоpу сеpого цвета")));
        QVERIFY(shown.contains("{ 3 4 2 1 5 0 6 7 }"));
        QVERIFY(!shown.contains(SplitLines(ContradictionLine)[0]));

        QFile saved(dir.filePath(QStringLiteral("report.TXT")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), ReportFileBytes(shown));
        QCOMPARE(copied, ReadableCyrillic(FromCp1251(ReportFileBytes(shown)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).chopped(1)));

        QVERIFY(QFileInfo(pdf).size() > 1000);
        QCOMPARE(dialogs->messages.size(), 1); // the failed print only
        QCOMPARE(dialogs->messages[0].title, QStringLiteral("Ошибка печати"));
        QCOMPARE(dialogs->messages[0].text, QStringLiteral("Невозможно распечатать результаты!"));
    }

    void aSaveThatFailsShowsTheErrorBoxAndTheWindowStays()
    {
        Report().setReport({"a", "b"});
        // A folder the dialog can open but nobody can write, root included.
        dialogs->Script(QStringLiteral("DlgSave"), {ChooseFile(QStringLiteral("/proc/r.TXT"))});
        TriggerReportItem("actionSave");
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].title, Title);
        QVERIFY2(dialogs->messages[0].text.startsWith(QStringLiteral("Отчёт не сохранён: файл «/proc/r.TXT» ")),
                 qPrintable(dialogs->messages[0].text));
        QVERIFY(dialogs->messages[0].text.endsWith(u'.'));
        QCOMPARE(ReportView()->toPlainText(), QStringLiteral("a\nb"));
    }

    // F2, F3, "Закончить" and closing the window give up a test only when no answer was
    // given yet or the user says "Да"; "Нет", the default, keeps the test where it was.
    void givingUpATestAsksOnceAnswersWereGiven_data()
    {
        QTest::addColumn<int>("way"); // 0 F2, 1 F3, 2 the menu's "Закончить", 3 closing the window
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("agreed");
        const char* const ways[] = {"F2", "F3", "menu", "close"};
        // Four ways times three rows give twelve cases. Without answers no question is asked, so
        // the value of agreed does not matter in those rows and there is no fourth combination.
        for (int way = 0; way < 4; ++way) {
            QTest::addRow("%s, no answers", ways[way]) << way << false << false;
            QTest::addRow("%s, answers, no", ways[way]) << way << true << false;
            QTest::addRow("%s, answers, yes", ways[way]) << way << true << true;
        }
    }

    void givingUpATestAsksOnceAnswersWereGiven()
    {
        QFETCH(int, way);
        QFETCH(bool, answered);
        QFETCH(bool, agreed);
        QString text, defaultButton, yes, no;
        dialogs->Script(QStringLiteral("DlgAbandonTest"), {[&](QDialog& dialog) {
                            auto& box = static_cast<QMessageBox&>(dialog);
                            text = box.text();
                            defaultButton = box.defaultButton()->text();
                            yes = box.button(QMessageBox::Yes)->text();
                            no = box.button(QMessageBox::No)->text();
                            return Click(QLatin1String(agreed ? "Yes" : "No"))(dialog);
                        }});
        QTest::keyClick(&Main(), Qt::Key_F2);
        QCOMPARE(Main().windowTitle(), Caption(1));
        if (answered) {
            PlayGreys();
            PlayEightColours();
            PlayFourColourSections(2);
            ClickSlot(0);
        }
        const int step = Step();
        const QString caption = Main().windowTitle();
        const int cards = VisibleCards();
        bool closed = false;
        switch (way) {
        case 0: QTest::keyClick(&Main(), Qt::Key_F2); break;
        case 1: QTest::keyClick(&Main(), Qt::Key_F3); break;
        case 2: MainItem("actionStopTest")->trigger(); break;
        case 3: closed = Main().close(); break;
        }
        QCOMPARE(dialogs->ran.count(QStringLiteral("DlgAbandonTest")), answered ? 1 : 0);
        if (answered) {
            QCOMPARE(text, QStringLiteral("Прервать тест? Данные ответы будут потеряны."));
            QCOMPARE(defaultButton, QStringLiteral("Нет"));
            QCOMPARE(yes, QStringLiteral("Да"));
            QCOMPARE(no, QStringLiteral("Нет"));
        }
        if (answered && !agreed) {
            QVERIFY(!closed);
            QVERIFY(Main().isVisible());
            QCOMPARE(Step(), step);
            QCOMPARE(Main().windowTitle(), caption);
            QCOMPARE(VisibleCards(), cards);
            ClickSlot(0); // the test goes on
            QCOMPARE(Step(), step + 1);
            return;
        }
        switch (way) {
        case 0: // a new test from its first section, nothing of the old one kept
            QCOMPARE(Main().windowTitle(), Caption(1));
            QCOMPARE(VisibleCards(), 5);
            for (const auto& row : Results().FourTally)
                for (int v : row)
                    QCOMPARE(v, 0);
            break;
        case 3:
            QVERIFY(closed);
            QVERIFY(!Main().isVisible());
            break;
        default:
            QCOMPARE(Main().windowTitle(), Title);
            QCOMPARE(VisibleCards(), 0);
            QVERIFY(Welcome()->isVisible());
            QVERIFY(MainItem("actionStartTest")->isVisible());
        }
    }

    // Before the first cards of every test the subject reads what to do; a click, Space
    // or Enter starts the cards, and the setting turns the screen off.
    void theInstructionScreenOpensEveryTest_data()
    {
        QTest::addColumn<int>("dismiss"); // a key, or 0 for a click
        QTest::newRow("click") << 0;
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("enter") << int(Qt::Key_Return);
        QTest::newRow("keypad enter") << int(Qt::Key_Enter);
    }

    void theInstructionScreenOpensEveryTest()
    {
        QFETCH(int, dismiss);
        auto* screen = Part<InstructionScreen>(&Main(), "InstructionScreen");
        QAction* setting = MainItem("ShowInstruction");
        QVERIFY(!setting->isChecked()); // the window kit turned it off
        setting->setChecked(true);
        QCOMPARE(QSettings().value(QStringLiteral("test/showInstruction")).toBool(), true);
        const auto ready = [&] {
            if (dismiss == 0)
                QTest::mouseClick(screen, Qt::LeftButton, {}, screen->rect().center());
            else
                QTest::keyClick(&Main(), Qt::Key(dismiss));
        };
        const auto showsInstruction = [&] {
            QVERIFY(screen->isVisible());
            QCOMPARE(screen->geometry(), Client()->rect());
            QCOMPARE(VisibleCards(), 0);
            QVERIFY(!Welcome()->isVisible());
            QVERIFY(!Instruction()->isVisible());
            QVERIFY(MainItem("actionStopTest")->isVisible());
            QVERIFY(!MainItem("actionStartTest")->isVisible());
            QVERIFY(!Part<QMenu>(&Main(), "MnuSettings")->menuAction()->isVisible());
        };

        MainItem("actionStartTest")->trigger();
        showsInstruction();
        Shot(&Main(), "instruction");
        QTest::keyClick(&Main(), Qt::Key_1); // the cards' keys wait for the cards
        QTest::keyClick(&Main(), Qt::Key_Left);
        QVERIFY(screen->isVisible());
        ready();
        QVERIFY(!screen->isVisible());
        QCOMPARE(VisibleCards(), 5);
        QCOMPARE(Main().windowTitle(), Caption(1));
        ready(); // once only: Space, Enter and a click on the client do nothing more
        QCOMPARE(VisibleCards(), 5);
        QCOMPARE(Step(), 1);

        // Every test: after F2 mid-test, and after a finished one.
        ClickSlot(0);
        dialogs->Script(QStringLiteral("DlgAbandonTest"), {Click(QStringLiteral("Yes"))});
        QTest::keyClick(&Main(), Qt::Key_F2);
        showsInstruction();
        ready();
        PlayWholeTest();
        QCOMPARE(Step(), 57);
        MainItem("actionStartTest")->trigger();
        showsInstruction();
        QTest::keyClick(&Main(), Qt::Key_F3); // no answers yet: back without a question
        QVERIFY(Welcome()->isVisible());
        QVERIFY(!screen->isVisible());
        QCOMPARE(dialogs->ran.count(QStringLiteral("DlgAbandonTest")), 1);

        setting->setChecked(false);
        MainItem("actionStartTest")->trigger();
        QVERIFY(!screen->isVisible());
        QCOMPARE(VisibleCards(), 5);
    }

    // A double click is one choice: its second press lands on the cards the first one
    // brought up (after the instruction screen, or the next pair) and is not taken. A key
    // held down chooses once. Presses are sent with their own times, as a platform does.
    void aDoubleClickIsOneChoice()
    {
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        quint64 now = 1'000'000;
        const auto press = [&](QWidget* widget, QEvent::Type type, quint64 at) {
            const QPoint centre = widget->rect().center();
            QMouseEvent event(type, centre, widget->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, {},
                              QPointingDevice::primaryPointingDevice());
            event.setTimestamp(at);
            QApplication::sendEvent(widget, &event);
        };
        const auto doubleClick = [&](QWidget* first, QWidget* second) {
            now += 10 * quint64(interval);
            press(first, QEvent::MouseButtonPress, now);
            press(second, QEvent::MouseButtonPress, now + quint64(interval) / 3);
            press(second, QEvent::MouseButtonDblClick, now + quint64(interval) / 3);
        };
        const auto choices = [] {
            return std::count_if(Main().Session.Record.events.begin(), Main().Session.Record.events.end(),
                                 [](const TRecordEvent& e) { return e.kind == TRecordEvent::Choice; });
        };
        auto* screen = Part<InstructionScreen>(&Main(), "InstructionScreen");
        MainItem("ShowInstruction")->setChecked(true);
        MainItem("actionStartTest")->trigger();
        doubleClick(screen, Card(2));
        QVERIFY(!screen->isVisible());
        QCOMPARE(VisibleCards(), 5); // the middle grey was not taken
        QCOMPARE(choices(), 0);
        // Greys and then a pair: one double click each, one choice each.
        doubleClick(Card(0), Card(1));
        QCOMPARE(VisibleCards(), 4);
        QCOMPARE(choices(), 1);
        PlayGreys({1, 3, 2});
        QCOMPARE(VisibleCards(), 2);
        QCOMPARE(choices(), 4);
        doubleClick(Card(0), Card(0));
        QCOMPARE(choices(), 5);
        QCOMPARE(VisibleCards(), 2);
        // A second press past the interval is a choice of its own.
        now += 10 * quint64(interval);
        press(Card(1), QEvent::MouseButtonPress, now);
        press(Card(0), QEvent::MouseButtonPress, now + quint64(interval) + 1);
        QCOMPARE(choices(), 7);
        // A key held down: the auto-repeated presses choose nothing more.
        QKeyEvent first(QEvent::KeyPress, Qt::Key_Left, {}, QString(), false);
        QApplication::sendEvent(&Main(), &first);
        QCoreApplication::processEvents();
        for (int k = 0; k < 3; ++k) {
            QKeyEvent repeated(QEvent::KeyPress, Qt::Key_Left, {}, QString(), true);
            QApplication::sendEvent(&Main(), &repeated);
        }
        QCoreApplication::processEvents();
        QCOMPARE(choices(), 8);
        MainItem("ShowInstruction")->setChecked(false);
        dialogs->Script(QStringLiteral("DlgAbandonTest"), {Click(QStringLiteral("Yes"))});
        QTest::keyClick(&Main(), Qt::Key_F3);
    }

    // During a test no other window of the program shows (the register lists other clients'
    // names and notes), and the test takes the whole screen unless the setting says not to;
    // both come back when the test ends or stops.
    void aTestHidesTheOtherWindowsAndTakesTheScreen()
    {
        QAction* fullScreen = MainItem("FullScreenTest");
        QVERIFY(!fullScreen->isChecked()); // the window kit turned it off
        fullScreen->setChecked(true);
        QCOMPARE(QSettings().value(QStringLiteral("test/fullScreen")).toBool(), true);
        MainItem("actionRegister")->trigger();
        QWidget& registerWindow = Main().registerWindow();
        QVERIFY(registerWindow.isVisible());

        MainItem("actionStartTest")->trigger();
        QVERIFY(!registerWindow.isVisible());
        QVERIFY(Main().windowState() & Qt::WindowFullScreen);
        QTest::keyClick(&Main(), Qt::Key_F3); // no answer yet: stops at once
        QVERIFY(registerWindow.isVisible());
        QVERIFY(!(Main().windowState() & Qt::WindowFullScreen));

        // A finished test: the register is back beside the results.
        fullScreen->setChecked(false);
        MainItem("actionStartTest")->trigger();
        QVERIFY(!registerWindow.isVisible());
        QVERIFY(!(Main().windowState() & Qt::WindowFullScreen));
        PlayWholeTest();
        // The results are not modal: the register window is back beside them, and both
        // (and the main window) take clicks and keys.
        QVERIFY(Report().isVisible());
        QVERIFY(registerWindow.isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        Report().close();
        registerWindow.close();
    }

    // The line below the cards says where the test is (the title bar is gone in full
    // screen) and, when asked, which keys choose; the cards leave it room.
    void theFootLineNamesTheSectionAndTheKeys()
    {
        auto* progress = Part<QLabel>(&Main(), "Progress");
        auto* hints = Part<QLabel>(&Main(), "KeyHints");
        QVERIFY(!progress->isVisible());
        const auto footIsClear = [&](int section) {
            QVERIFY(progress->isVisible());
            QCOMPARE(progress->text(), QStringLiteral("Секция %1 из 7").arg(section));
            for (const QLabel* foot : {progress, hints}) {
                QVERIFY(Client()->rect().contains(foot->geometry()));
                QVERIFY2(foot->fontMetrics().horizontalAdvance(foot->text()) <= foot->width(), qPrintable(foot->text()));
                for (int k = 0; k < 5; ++k)
                    if (Card(k)->isVisible())
                        QVERIFY(!Card(k)->geometry().intersects(foot->geometry()));
            }
        };
        MainItem("actionStartTest")->trigger();
        footIsClear(1);
        QVERIFY(!hints->isVisible());
        MainItem("actionStopTest")->trigger();
        MainItem("ShowKeyHints")->setChecked(true);
        MainItem("actionStartTest")->trigger();
        QVERIFY(hints->isVisible());
        QCOMPARE(hints->text(), QStringLiteral("Клавиши 1–5: верхний ряд, средняя, нижний ряд"));
        footIsClear(1);
        ResizeClient(1000, 400); // cards as high as the client allows
        footIsClear(1);
        PlayGreys();
        QCOMPARE(hints->text(), QStringLiteral("Клавиши: ← левая карточка, → правая"));
        footIsClear(2);
        QTest::keyClick(&Main(), Qt::Key_F11);
        QCoreApplication::processEvents();
        footIsClear(2);
        QTest::keyClick(&Main(), Qt::Key_F11);
        PlayEightColours();
        for (int section = 3; section <= 7; ++section) {
            footIsClear(section);
            PlayFourColourSections(1);
        }
        QVERIFY(!progress->isVisible());
        QVERIFY(!hints->isVisible());
    }

    // A register that cannot store is told before the subject starts, not after the test.
    void aRegisterThatCannotStoreIsToldWhenTheTestStarts_data()
    {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("goes on without storing") << true;
        QTest::newRow("does not start") << false;
    }

    void aRegisterThatCannotStoreIsToldWhenTheTestStarts()
    {
        QFETCH(bool, goOn);
        QTemporaryDir dir;
        const QString sound = dir.filePath(QStringLiteral("register.sqlite"));
        OpenAppRegister(sound);
        MainItem("actionStartTest")->trigger();
        QVERIFY(!dialogs->ran.contains(QStringLiteral("DlgCannotStore")));
        MainItem("actionStopTest")->trigger();

        const QString damaged = dir.filePath(QStringLiteral("damaged.sqlite"));
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
        file.close();
        OpenAppRegister(damaged);
        const QString english = AppRegisterCannotStore();
        QVERIFY(!english.isEmpty());
        QString text;
        dialogs->Script(QStringLiteral("DlgCannotStore"), {[&](QDialog& dialog) {
                            text = static_cast<QMessageBox&>(dialog).text();
                            return Click(QLatin1String(goOn ? "GoOn" : "DontStart"))(dialog);
                        }});
        MainItem("actionStartTest")->trigger();
        CloseAppRegister();
        QCOMPARE(dialogs->ran.count(QStringLiteral("DlgCannotStore")), 1);
        QVERIFY2(text.contains(damaged), qPrintable(text));
        QVERIFY2(!text.contains(english), qPrintable(text)); // the register's English reason becomes a Russian sentence
        if (!goOn) {
            QVERIFY(Welcome()->isVisible());
            QCOMPARE(VisibleCards(), 0);
            return;
        }
        QCOMPARE(Main().windowTitle(), Caption(1));
        QCOMPARE(VisibleCards(), 5);
    }

    void contradictionDialogAnswers_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("section"); // 0: idle
        // Repeating goes back to section 2 and continuing moves on to section 3.
        QTest::newRow("repeat") << 1 << 2;
        QTest::newRow("continue") << 2 << 3;
        QTest::newRow("stop") << 3 << 0;
        // Closing the dialog without a button leads to section 3, the same as continuing, though
        // the recorded answer is 0 and not 2.
        QTest::newRow("closed") << 0 << 3;
    }

    void contradictionDialogAnswers()
    {
        QFETCH(int, answer);
        QFETCH(int, section);
        Main().move(335, 199);
        dialogs->Script(QStringLiteral("FrmWarn"), {WarnAnswer(answer)});
        MainItem("actionStartTest")->trigger();
        PlayGreys();
        PlayContradictoryEightColours();
        QCOMPARE(int(Contradiction().LastAnswer()), answer);
        const QRect m = Main().frameGeometry();
        const DialogPlace place = CentreOver(m.left(), m.top(), m.width(), m.height(), ContradictionOuterWidth, ContradictionOuterHeight);
        QCOMPARE(Contradiction().pos(), QPoint(place.left, place.top));
        if (section == 0) {
            QCOMPARE(Main().windowTitle(), Title);
            QCOMPARE(VisibleCards(), 0);
            QVERIFY(Welcome()->isVisible());
            return;
        }
        QCOMPARE(Main().windowTitle(), Caption(section));
        QCOMPARE(VisibleCards(), 2);
        // The foot line tells the subject when the same pairs come back.
        QCOMPARE(Part<QLabel>(&Main(), "Progress")->text(),
                 QStringLiteral("Секция %1 из 7").arg(section) + (answer == 1 ? QStringLiteral(" — ещё раз") : QString()));
        if (section == 3) {
            QCOMPARE(Card(0)->Colour(), Palette[7]);
            QCOMPARE(Card(1)->Colour(), Palette[17]);
        }
    }

    void dialogsWithoutCloseButtonsAnswerEscapeAsDesigned()
    {
        for (QDialog* dialog : {static_cast<QDialog*>(&Contradiction()), static_cast<QDialog*>(&About())}) {
            QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
            QVERIFY(!(dialog->windowFlags() & Qt::WindowSystemMenuHint));
            dialog->show();
            QTest::keyClick(dialog, Qt::Key_Escape);
            // The contradiction dialog has no cancel: one of its answers must be chosen.
            QCOMPARE(dialog->isVisible(), dialog == &Contradiction());
            dialog->hide();
        }
        QCOMPARE(Part<QLabel>(&Contradiction(), "contradictionLabel")->text(),
                 QStringLiteral("Ваши ответы содеpжат неустpанимые пpотивоpечия, делающие невозможной точную обpаботку "
                                "pезультатов теста."));
        Contradiction().show();
        // The advice line fits its designed 359 pixels in the stand-in font, unwrapped.
        const QLabel* adviceLine = Part<QLabel>(&Contradiction(), "adviceLabel");
        const QFontMetrics advice(adviceLine->font());
        QVERIFY(advice.horizontalAdvance(adviceLine->text()) <= adviceLine->width());
        QVERIFY(advice.height() <= adviceLine->height() + 2);
        Part<QPushButton>(&Contradiction(), "BtnStop")->click();
        QCOMPARE(Contradiction().LastAnswer(), AnswerStop);
        QVERIFY(!Contradiction().isVisible());
        // Enter acts on the focused button, whichever it is.
        Contradiction().show();
        Part<QPushButton>(&Contradiction(), "BtnContinue")->setFocus();
        QTest::keyClick(Part<QPushButton>(&Contradiction(), "BtnContinue"), Qt::Key_Return);
        QCOMPARE(Contradiction().LastAnswer(), AnswerContinue);
        QVERIFY(!Contradiction().isVisible());
        About().show();
        Part<QPushButton>(&About(), "closeButton")->setFocus();
        QTest::keyClick(Part<QPushButton>(&About(), "closeButton"), Qt::Key_Return);
        QVERIFY(!About().isVisible());
    }

    void aboutBoxFollowsTheMainWindow()
    {
        Main().move(100, 50);
        MainItem("actionAbout")->trigger();
        QCOMPARE(dialogs->ran, QStringList{QStringLiteral("FrmAbout")});
        QCOMPARE(About().pos(), Main().frameGeometry().topLeft() + QPoint(4, 4));
        QCOMPARE(Part<QLabel>(&About(), "titleLabel")->text(), QStringLiteral("Tintoral 2.0 (Jan 13 2011)"));
        QCOMPARE(Part<QPushButton>(&About(), "closeButton")->text(), QStringLiteral("ОК"));
        QCOMPARE(Part<QPlainTextEdit>(&About(), "aboutText")->toPlainText().split(u'\n').size(), 5);
    }

    // Clicks anywhere, resizes, F2 and F3, and random dialog answers: nothing crashes, no
    // modal window is left open, and the screen always shows what the step says. The card
    // clicks follow a liking for colours with some noise, as a person's do, so that whole
    // tests are finished and their reports shown.
    void randomEventsLeaveNoStuckWindow()
    {
        const quint32 seed = qEnvironmentVariableIsSet("TINTORAL_EVENT_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("TINTORAL_EVENT_SEED"))
                                 : QRandomGenerator::global()->generate();
        qInfo("random events: seed %u (replay with TINTORAL_EVENT_SEED=%u)", seed, seed);
        QRandomGenerator random(seed);
        const quint32 salt = random.generate();
        auto liking = [salt](TColor c) { return (c * 2654435761u) ^ salt; };
        int reports = 0;
        for (int event = 0; event < 4000; ++event) {
            dialogs->Script(QStringLiteral("FrmWarn"), {WarnAnswer(int(random.bounded(4)))});
            if (Report().isVisible()) { // a finished test's results, closed as a person would
                ++reports;
                Report().close();
            }
            dialogs->Script(QStringLiteral("DlgAbandonTest"), {Click(QLatin1String(random.bounded(2) ? "Yes" : "No"))});
            const quint32 kind = random.bounded(1000);
            if (kind < 3) {
                QTest::keyClick(&Main(), Qt::Key_F2);
            } else if (kind < 4) {
                QTest::keyClick(&Main(), Qt::Key_F3);
            } else if (kind < 30) {
                Main().resize(int(random.bounded(400, 1400)), int(random.bounded(300, 1000)));
                QCoreApplication::processEvents();
            } else if (kind < 300) {
                const QPoint at(int(random.bounded(Client()->width())), int(random.bounded(Client()->height())));
                QTest::mouseClick(Client()->childAt(at) ? Client()->childAt(at) : Client(),
                                  random.bounded(2) ? Qt::LeftButton : Qt::RightButton, {},
                                  Client()->childAt(at) ? Client()->childAt(at)->mapFrom(Client(), at) : at);
            } else {
                // A click on a visible card, mostly the best liked: a test that makes progress.
                QList<int> shown;
                for (int k = 0; k < 5; ++k)
                    if (Card(k)->isVisible())
                        shown.append(k);
                if (shown.isEmpty()) {
                    if (Welcome()->isVisible())
                        QTest::keyClick(&Main(), Qt::Key_F2);
                } else if (random.bounded(10) == 0) {
                    ClickSlot(shown[int(random.bounded(qsizetype(shown.size())))]);
                } else {
                    ClickSlot(*std::max_element(shown.begin(), shown.end(), [&](int a, int b) {
                        return liking(Card(a)->Colour()) < liking(Card(b)->Colour());
                    }));
                }
            }
            QVERIFY2(QApplication::activeModalWidget() == nullptr, qPrintable(QStringLiteral("seed %1").arg(seed)));
            const int cards = VisibleCards();
            const int section = SectionOfStep(Step());
            if (Welcome()->isVisible()) {
                QCOMPARE(cards, 0);
            } else if (section == 1 && Step() <= 4) {
                QCOMPARE(cards, 6 - Step());
                QCOMPARE(Main().windowTitle(), Caption(1));
            } else {
                QCOMPARE(cards, 2);
                QCOMPARE(Main().windowTitle(), Caption(section));
            }
        }
        qInfo("random events: %d reports shown", reports);
        QVERIFY2(reports > 0, qPrintable(QStringLiteral("seed %1: no test was finished").arg(seed)));
    }

    // Every card of every section, and every window, lies inside the screen's available
    // area, whatever the screen (run at several sizes and scale factors by ctest).
    void everyCardOfEverySectionLiesInsideTheScreen()
    {
        const QRect area = Main().screen()->availableGeometry();
        QVERIFY(area.contains(Main().frameGeometry()));
        QVERIFY(Client()->width() >= qMin(564, area.width()));
        const auto cardsInside = [&] {
            for (int k = 0; k < 5; ++k) {
                const QRect card(Card(k)->mapToGlobal(QPoint(0, 0)), Card(k)->size());
                if (Card(k)->isVisible())
                    QVERIFY2(area.contains(card), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7").arg(k).arg(card.x()).arg(card.y()).arg(card.width()).arg(card.height()).arg(area.width()).arg(area.height())));
            }
            // The foot line, whole, inside the screen and clear of the cards.
            for (const char* name : {"Progress", "KeyHints"}) {
                const QLabel* foot = Part<QLabel>(&Main(), name);
                QVERIFY(foot->isVisible());
                QVERIFY(area.contains(QRect(foot->mapToGlobal(QPoint(0, 0)), foot->size())));
                QVERIFY2(foot->fontMetrics().horizontalAdvance(foot->text()) <= foot->width(), name);
                for (int k = 0; k < 5; ++k)
                    QVERIFY(!Card(k)->isVisible() || !Card(k)->geometry().intersects(foot->geometry()));
            }
        };
        // The instruction screen's text whole, at the largest size that fits.
        MainItem("ShowInstruction")->setChecked(true);
        MainItem("ShowKeyHints")->setChecked(true);
        MainItem("actionStartTest")->trigger();
        const auto* instruction = Part<InstructionScreen>(&Main(), "InstructionScreen");
        QVERIFY(instruction->isVisible());
        QVERIFY2(instruction->NeededHeight() <= instruction->AvailableHeight(),
                 qPrintable(QStringLiteral("%1 > %2").arg(instruction->NeededHeight()).arg(instruction->AvailableHeight())));
        ScreenShot("instruction");
        QTest::keyClick(&Main(), Qt::Key_Space);
        QCOMPARE(VisibleCards(), 5);
        cardsInside();
        ScreenShot("greys");
        PlayGreys();
        QCOMPARE(VisibleCards(), 2);
        cardsInside();
        ScreenShot("pair");
        PlayEightColours();
        for (int section = 3; section <= 7; ++section) {
            QCOMPARE(Main().windowTitle(), Caption(section));
            cardsInside();
            PlayFourColourSections(1);
        }
        ExaminerDialog examiner(&Report());
        for (QDialog* dialog : {static_cast<QDialog*>(&Report()), static_cast<QDialog*>(&About()),
                                static_cast<QDialog*>(&Contradiction()), static_cast<QDialog*>(&examiner)}) {
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            QVERIFY2(area.contains(dialog->frameGeometry()), qPrintable(dialog->objectName()));
            // No text of the results window's own lines clipped, and room for the report.
            for (const char* name : {"Origin", "ConclusionState", "BtnConclusion", "ConclusionBox", "Status", "Examiner"}) {
                const QWidget* part = dialog->findChild<QWidget*>(QLatin1String(name));
                if (!part || !part->isVisible())
                    continue;
                const int needed = part->hasHeightForWidth() ? part->heightForWidth(part->width()) : part->minimumSizeHint().height();
                QVERIFY2(part->height() >= needed && part->width() >= part->minimumSizeHint().width(), name);
            }
            if (dialog == &Report()) {
                QVERIFY(ReportView()->height() >= 4 * ReportView()->fontMetrics().lineSpacing());
                ScreenShot("report");
            }
            if (dialog == &examiner)
                ScreenShot("examiner");
            dialog->hide();
        }
        MainItem("actionAbout")->trigger();
        QVERIFY(area.contains(About().frameGeometry()));
        const auto* notices = Part<QPlainTextEdit>(&About(), "aboutText");
        const int lines = notices->toPlainText().split(u'\n').size();
        QVERIFY(lines * notices->fontMetrics().lineSpacing() + 2 * notices->document()->documentMargin()
                <= notices->viewport()->height());
    }

    // The link dialogs, the invitation with its link and code made and the subject's list,
    // lie inside the screen at no less than the size their contents ask for.
    // Every save and open dialog of the windows goes through the dialogs' seam, which fits it
    // into the screen: the results window's save dialog as it opens, with its type row and
    // buttons in view.
    void fileDialogsLieInsideTheScreen()
    {
        const QRect area = Main().screen()->availableGeometry();
        bool looked = false;
        // The dialog is not shown: Qt's file dialog reads the folders it has been to (an
        // earlier test saved to /proc), and the fit is all that is asked of it here.
        dialogs->Script(QStringLiteral("DlgSave"), {[&](QDialog& dialog) {
            dialog.layout()->activate();
            looked = true;
            const QRect place = dialog.geometry();
            [&] {
                QVERIFY2(area.contains(place), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6").arg(place.x()).arg(place.y())
                                                               .arg(place.width()).arg(place.height()).arg(area.width()).arg(area.height())));
                // Its layout then holds the type row and the buttons.
                const QSize needed = dialog.minimumSizeHint();
                QVERIFY2(place.width() >= needed.width() && place.height() >= needed.height(),
                         qPrintable(QStringLiteral("%1x%2, needs %3x%4").arg(place.width()).arg(place.height())
                                        .arg(needed.width()).arg(needed.height())));
            }();
            dialog.reject();
            return dialog.result();
        }});
        Report().setReport({"a"});
        Part<QAction>(&Report(), "actionSave")->trigger();
        QVERIFY(looked);
    }

    // The link dialogs, the invitation with its link and code made and the subject's list,
    // lie inside the screen at no less than the size their contents ask for.
    void linkDialogsLieInsideTheScreen()
    {
        QTemporaryDir folder;
        OpenAppRegister(folder.filePath(QStringLiteral("links.sqlite")));
        QVERIFY2(AppRegister(), qPrintable(AppRegisterProblem()));
        Subject subject;
        subject.name = QStringLiteral("Константинопольская Александра");
        QVERIFY(AppRegister()->AddSubject(subject));
        // A long service address makes a long link, and with the long name above it tries the
        // width of the dialogs.
        QSettings().setValue(QStringLiteral("link/serviceAddress"), QStringLiteral("https://psychologist.school-17.example.org/t/"));
        const QRect area = Main().screen()->availableGeometry();
        const auto inside = [&](QDialog& dialog) {
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QVERIFY2(area.contains(dialog.frameGeometry()), qPrintable(dialog.objectName()));
            const QLayout* layout = dialog.layout();
            // Wrapped texts make the needed height depend on the width, so it is asked for at the
            // width the dialog really has.
            const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(dialog.width())
                                                           : layout->totalMinimumSize().height();
            QVERIFY2(dialog.width() >= layout->totalMinimumSize().width() && dialog.height() >= needed,
                     qPrintable(QStringLiteral("%1: %2x%3, its contents need %4x%5")
                                    .arg(dialog.objectName()).arg(dialog.width()).arg(dialog.height())
                                    .arg(layout->totalMinimumSize().width()).arg(needed)));
        };
        {
            // The dialog works on a reference to the open register. The inner block ends its life
            // before CloseAppRegister() takes the register away.
            InviteDialog invite(*AppRegister(), subject.id, subject.name, &Main());
            // The invitation is made before measuring, so that the link and the code are already
            // in the dialog when its size is checked.
            Part<QPushButton>(&invite, "BtnCreate")->click();
            QVERIFY(invite.Created());
            inside(invite);
            Shot(&invite, "link-invite");
        }
        {
            // The invitation made in the block above is in the register by now, so the list is
            // opened with an entry for this subject.
            LinksDialog list(*AppRegister(), subject.id, subject.name, &Main());
            inside(list);
            Shot(&list, "link-list");
        }
        CloseAppRegister();
    }

    void theDynamicsAndComparisonWindowsFitTheScreen()
    {
        const QRect area = Main().screen()->availableGeometry();
        // Whole inside the screen, and no button or label narrower than its text needs.
        const auto fits = [&](QWidget* window) {
            QVERIFY2(area.contains(window->frameGeometry()),
                     qPrintable(QStringLiteral("%1 %2x%3 in %4x%5").arg(window->objectName()).arg(window->width()).arg(window->height()).arg(area.width()).arg(area.height())));
            // Goes through the buttons and labels alone; other widgets, such as tables, may scroll
            // and have no single needed size. Parts hidden within the window are passed over.
            for (QWidget* part : window->findChildren<QWidget*>()) {
                if (!part->isVisibleTo(window) || !(qobject_cast<QAbstractButton*>(part) || qobject_cast<QLabel*>(part)))
                    continue;
                QVERIFY2(part->width() >= part->minimumSizeHint().width() && part->height() >= part->minimumSizeHint().height(),
                         qPrintable(QStringLiteral("%1 in %2: %3x%4, needs %5x%6")
                                        .arg(part->objectName(), window->objectName())
                                        .arg(part->width()).arg(part->height())
                                        .arg(part->minimumSizeHint().width()).arg(part->minimumSizeHint().height())));
            }
        };

        QList<DynamicsPoint> course;
        // The eight numbers 0 to 7 in some order. The loop below exchanges neighbours, so each
        // later ranking still has each number once.
        ColourRanking ranking = {3, 4, 2, 5, 1, 6, 0, 7};
        for (int k = 0; k < 12; ++k) {
            // Twelve tests nine days apart, the last one 99 days after the first, which gives the
            // drawing a course with some length.
            course.append({QUuid::createUuid(), QDateTime(QDate(2024, 1, 10), QTime(9, 30)).addDays(k * 9), ranking});
            // k * 3 % 7 runs through 0, 3, 6, 2, 5, 1, 4 and then starts again. It stays below 7,
            // so the neighbour at one more is at most 7, the last place.
            std::swap(ranking[size_t(k * 3 % 7)], ranking[size_t(k * 3 % 7 + 1)]);
        }
        // Each as the register window opens it, at its designed size.
        const auto shown = [&](ViewWindow& window, const char* picture) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            fits(&window);
            ScreenShot(picture);
        };
        auto* dynamics = new DynamicsView;
        dynamics->SetTests(course);
        ViewWindow dynamicsWindow(dynamics, QStringLiteral("FrmDynamics"), QStringLiteral("Динамика: Иванова А. С."),
                                  QSize(900, 640), &Main());
        shown(dynamicsWindow, "dynamics");
        // Hidden before the next window opens, so that a picture of the whole screen shows one of
        // them at a time.
        dynamicsWindow.hide();

        auto* compare = new CompareView;
        // One test without repeats and one with them, so the comparison is laid out with two tests
        // of unlike form.
        compare->SetTests(PlayedTest(1, QDateTime(QDate(2024, 2, 1), QTime(9, 0))),
                          PlayedTestWithRepeats(2, QDateTime(QDate(2024, 3, 1), QTime(9, 0))));
        ViewWindow compareWindow(compare, QStringLiteral("FrmCompare"), QStringLiteral("Сравнение двух тестов"),
                                 QSize(960, 640), &Main());
        shown(compareWindow, "compare");

        // The two whole reports a double click opens.
        dialogs->Script(QStringLiteral("FrmCompareReports"), {[&](QDialog& reports) {
                            fits(&reports);
                            ScreenShot("compare-reports");
                            // Closes the two reports after they are measured; until then
                            // OpenReports() below does not return.
                            reports.reject();
                            return reports.result();
                        }});
        compare->OpenReports();
        QCOMPARE(dialogs->ran, QStringList{QStringLiteral("FrmCompareReports")});
    }

    // The register window and its dialogs lie inside the screen with none of their texts
    // cut, whatever the screen (run at several sizes and scale factors by ctest).
    void theRegisterWindowsFitAndCutNoText()
    {
        const QRect area = Main().screen()->availableGeometry();
        OpenAppRegister(QDir(m_scratch.path()).filePath(QStringLiteral("fit.sqlite")));
        const auto fits = [&](QWidget* window) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QCoreApplication::processEvents();
            QVERIFY2(area.contains(window->frameGeometry()),
                     qPrintable(QStringLiteral("%1 %2,%3 %4x%5 in %6x%7").arg(window->objectName()).arg(window->x()).arg(window->y())
                                    .arg(window->frameGeometry().width()).arg(window->frameGeometry().height()).arg(area.width()).arg(area.height())));
            const QStringList cut = CutTexts(window);
            QVERIFY2(cut.isEmpty(), qPrintable(window->objectName() + QStringLiteral(": ") + cut.join(QStringLiteral("; "))));
        };
        RegisterWindow& window = Main().registerWindow();
        window.ShowWindow();
        fits(&window);
        ScreenShot("register");
        // The toolbar rows keep "Начать тест" and "Открыть" in view, whatever the screen.
        for (const char* action : {"StartTest", "OpenTest"}) {
            QToolBar* bar = Part<QToolBar>(&window, action == std::string("StartTest") ? "SubjectBar" : "TestBar");
            QWidget* button = bar->widgetForAction(Part<QAction>(&window, action));
            QVERIFY2(button && button->isVisible(), action);
        }
        SubjectDialog subject(&window);
        Subject card;
        card.id = 1;
        card.surname = QStringLiteral("Смирнова");
        card.firstName = QStringLiteral("Анна");
        card.patronymic = QStringLiteral("Викторовна");
        card.birthDate = QDate(1990, 4, 12);
        card.birthYear = 1990;
        card.sex = QStringLiteral("ж");
        card.education = QStringLiteral("высшее");
        card.occupation = QStringLiteral("бухгалтер");
        card.referral = QStringLiteral("утомляемость, нарушения сна");
        card.groups = {QStringLiteral("Бухгалтерия"), QStringLiteral("Осмотр 2026")};
        subject.Load(card);
        fits(&subject);
        ScreenShot("subject");
        subject.hide();
        ConnectionDialog connection(&window);
        fits(&connection);
        connection.hide();
        ExportDialog exporting(3, &window);
        fits(&exporting);
        exporting.hide();
        Subject anna;
        anna.id = 1;
        anna.name = QStringLiteral("Смирнова Анна Викторовна");
        AssignDialog assign({anna}, 3, std::nullopt, &window);
        fits(&assign);
        assign.hide();
        window.hide();
        CloseAppRegister();
    }

    void windowsOpenWhereTheUserLeftThemWhileThatIsOnAScreen()
    {
        const QRect area = Main().screen()->availableGeometry();
        const QRect designed = Main().geometry();
        // Destroying and reopening within one run stands for leaving the program and starting it
        // again: what survives does so through the settings.
        const auto reopen = [] {
            DestroyWindows();
            return ReopenWindows();
        };
        // A window that was not moved leaves no setting behind, so a later change of the designed
        // place still reaches users who never chose one.
        Main().close(); // left where it opened: nothing to remember
        QVERIFY(!QSettings().contains(QStringLiteral("FrmCard/geometry")));
        QVERIFY(reopen());
        // Somewhere else than designed, at the smallest size the screen leaves the window.
        const QSize size = Main().minimumSize();
        // The smallest size, placed in the middle of the available area: the left over width and
        // height are halved and added to the area's corner.
        const QRect chosen(area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
        // If the two places were equal, the comparison after reopening would pass without anything
        // having been remembered.
        QVERIFY(chosen != designed);
        Main().setGeometry(chosen);
        QCoreApplication::processEvents();
        Main().close();
        QVERIFY(reopen());
        QCOMPARE(Main().geometry(), chosen);

        // A place on a screen that is gone: the designed place again.
        QSettings().setValue(QStringLiteral("FrmCard/geometry"), QRect(area.right() + 4000, 100, 600, 500));
        QVERIFY(reopen());
        QCOMPARE(Main().geometry(), designed);
    }

    void qtsOwnDialogsSpeakRussian()
    {
        QMessageBox box(QMessageBox::Question, Title, QString(), QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Save);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));
        QCOMPARE(box.button(QMessageBox::Save)->text(), QStringLiteral("Сохранить"));
        Report().setReport({"a"});
        dialogs->Script(QStringLiteral("DlgSave"), {Close()});
        TriggerReportItem("actionSave");
        QCOMPARE(Part<QFileDialog>(&Report(), "DlgSave")->labelText(QFileDialog::Accept), QStringLiteral("&Сохранить"));
    }

    void theSaveDialogsFileTypesWriteTheirOwnBytes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter"); // empty: left at the default
        QTest::addColumn<QString>("saved");
        QTest::addColumn<int>("type");
        const QString windows = QString::fromUtf8(ReportFileTypes[0].nameFilter);
        const QString utf8 = QString::fromUtf8(ReportFileTypes[1].nameFilter);
        const QString pdf = QString::fromUtf8(ReportFileTypes[2].nameFilter);
        QTest::newRow("default") << "r" << QString() << "r.TXT" << int(ReportFileType::Windows);
        QTest::newRow("windows chosen") << "r" << windows << "r.TXT" << int(ReportFileType::Windows);
        QTest::newRow("utf-8 chosen") << "r" << utf8 << "r.txt" << int(ReportFileType::Utf8);
        QTest::newRow("pdf chosen") << "r" << pdf << "r.pdf" << int(ReportFileType::Pdf);
        // A typed ".pdf" wins over the chosen type, so the name and the contents agree.
        QTest::newRow("typed .pdf") << "r.pdf" << windows << "r.pdf" << int(ReportFileType::Pdf);
        // Both text types accept ".txt", so the typed ending does not settle it. With the default
        // type kept, the name stays as typed and the bytes are Windows ones.
        QTest::newRow("typed .txt, default kept") << "r.txt" << QString() << "r.txt" << int(ReportFileType::Windows);
        // A PDF may not be written under ".txt", and the type chosen is no text type that could
        // decide, so the lower-case ending selects UTF-8.
        QTest::newRow("typed .txt, pdf chosen") << "r.txt" << pdf << "r.txt" << int(ReportFileType::Utf8);
        // The chosen text type decides the bytes, and the typed ".TXT" is left in capitals.
        QTest::newRow("typed .TXT, utf-8 chosen") << "r.TXT" << utf8 << "r.TXT" << int(ReportFileType::Utf8);
    }

    void theSaveDialogsFileTypesWriteTheirOwnBytes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, saved);
        QFETCH(int, type);
        QTemporaryDir dir;
        const QList<QByteArray> lines = {"[06-Jan-2011 12:00:00]", "", ToCp1251(QStringLiteral("Отчёт")), "end"};
        Report().setReport(lines);
        dialogs->Script(QStringLiteral("DlgSave"), {ChooseFile(dir.filePath(typed), filter)});
        TriggerReportItem("actionSave");
        QVERIFY(dialogs->messages.isEmpty());
        QFile file(dir.filePath(saved));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(saved));
        const QByteArray bytes = file.readAll();
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no temporary left behind
        switch (ReportFileType(type)) {
        case ReportFileType::Windows:
            QCOMPARE(bytes, QByteArray("[06-Jan-2011 12:00:00]\r\n\r\n\xCE\xF2\xF7\xB8\xF2\r\nend\r\n"));
            break;
        case ReportFileType::Utf8:
            QCOMPARE(bytes, QByteArray("[06-Jan-2011 12:00:00]\n\n") + QStringLiteral("Отчёт").toUtf8() + "\nend\n");
            break;
        case ReportFileType::Pdf:
            QVERIFY(bytes.startsWith("%PDF-"));
            break;
        }

        // The next save, in this run and the next, offers the same folder and type.
        DestroyWindows();
        QVERIFY(ReopenWindows());
        Report().setReport(lines);
        dialogs->Script(QStringLiteral("DlgSave"), {Close()});
        TriggerReportItem("actionSave");
        const QFileDialog* next = Part<QFileDialog>(&Report(), "DlgSave");
        QCOMPARE(next->directory().absolutePath(), QDir(dir.path()).absolutePath());
        QCOMPARE(next->selectedNameFilter(), QString::fromUtf8(FileTypeInfo(ReportFileType(type)).nameFilter));
        QCOMPARE(next->defaultSuffix(), QLatin1String(FileTypeInfo(ReportFileType(type)).suffix));
    }

    void aPdfPageCarriesTheTitleTheMomentAndItsNumber()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) reads the PDF's text; it is not installed");
        QTemporaryDir dir;
        QList<QByteArray> lines = {"[06-Jan-2011 12:00:00]", ""};
        for (int n = 0; n < 150; ++n)
            lines.append("line " + QByteArray::number(n));
        Report().setReport(lines);
        dialogs->Script(QStringLiteral("DlgSave"), {ChooseFile(dir.filePath(QStringLiteral("r.pdf")))});
        TriggerReportItem("actionSave");
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), dir.filePath(QStringLiteral("r.pdf")), QStringLiteral("-")});
        QVERIFY(text.waitForFinished());
        const QString out = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY(out.contains(QStringLiteral("Полный Цветовой Тест Люшера")));
        QVERIFY(out.contains(QStringLiteral("[06-Jan-2011 12:00:00]")));
        QVERIFY(out.contains(QStringLiteral("line 149")));
        QVERIFY2(out.contains(QStringLiteral("стр. 1 из 2")) && out.contains(QStringLiteral("стр. 2 из 2")), qPrintable(out.right(400)));
    }

    void keysChooseCardsByPlaceAndF11TogglesFullScreen()
    {
        QTest::keyClick(&Main(), Qt::Key_1); // idle: nothing
        QCOMPARE(Step(), 0);
        MainItem("actionStartTest")->trigger();
        const int step = Step();
        QTest::keyClick(&Main(), Qt::Key_Left); // arrows choose nothing among the greys
        QCOMPARE(Step(), step);
        // Reading order: top row, the middle card, bottom row.
        QTest::keyClick(&Main(), Qt::Key_3);
        QVERIFY(Card(4)->isHidden());
        QCOMPARE(Step(), step + 1);
        QTest::keyClick(&Main(), Qt::Key_3); // that card is no longer shown
        QCOMPARE(Step(), step + 1);
        QTest::keyClick(&Main(), Qt::Key_2);
        QVERIFY(Card(1)->isHidden());
        QTest::keyClick(&Main(), Qt::Key_5);
        QVERIFY(Card(3)->isHidden());
        QTest::keyClick(&Main(), Qt::Key_4);
        QCOMPARE(Main().windowTitle(), Caption(2));
        QCOMPARE(Results().GreyOrder[0], 4);

        QTest::keyClick(&Main(), Qt::Key_1); // digits choose nothing in a pair
        QCOMPARE(Results().PairPos, 0);
        QTest::keyClick(&Main(), Qt::Key_Right);
        QCOMPARE(Results().PairPos, 1);
        QCOMPARE(Results().Pairs[0].side, 1);
        QTest::keyClick(&Main(), Qt::Key_Left);
        QCOMPARE(Results().PairPos, 2);
        QCOMPARE(Results().Pairs[1].side, 0);

        QTest::keyClick(&Main(), Qt::Key_F11);
        QVERIFY(Main().isFullScreen());
        QCoreApplication::processEvents();
        QCOMPARE(Card(1)->geometry(), CardPlace(ExpectedCards(2), 1));
        QTest::keyClick(&Main(), Qt::Key_F11);
        QVERIFY(!Main().isFullScreen());
    }

    void anExceptionInAHandlerIsShownAndTheApplicationGoesOn()
    {
        ThrowingObject object;
        QCoreApplication::sendEvent(&object, new QEvent(QEvent::User));
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].title, Title);
        // In Russian; the exception's own English words go to the log only.
        QVERIFY2(dialogs->messages[0].text.startsWith(QStringLiteral("Действие не выполнено из-за ошибки в программе.")),
                 qPrintable(dialogs->messages[0].text));
        QVERIFY(!dialogs->messages[0].text.contains(QStringLiteral("broke")));
        QCOMPARE(ErrorBoxText(QStringLiteral("Done.")), QStringLiteral("Done."));
        QCOMPARE(ErrorBoxText(QStringLiteral("Done!")), QStringLiteral("Done!"));
        QCOMPARE(ErrorBoxText(QStringLiteral("Ошибка")), QStringLiteral("Ошибка."));
    }

private:
    std::unique_ptr<ScriptedDialogs> dialogs;
    // Made once for the object and shared by its tests, so a register file put here needs a name
    // of its own.
    QTemporaryDir m_scratch;
};

int main(int argc, char** argv)
{
    // Offscreen, one screen of TINTORAL_TEST_SCREEN's size (WIDTHxHEIGHT; 1920x1080 unless
    // set), so that the designed places fit unless a test asks for a smaller screen.
    QTemporaryDir scratch;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QList<QByteArray> size = qEnvironmentVariable("TINTORAL_TEST_SCREEN", QStringLiteral("1920x1080")).toLatin1().split('x');
        QFile config(scratch.filePath(QStringLiteral("screens.json")));
        if (size.size() != 2 || !config.open(QIODevice::WriteOnly))
            qFatal("TINTORAL_TEST_SCREEN: WIDTHxHEIGHT");
        config.write("{\"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, \"width\": " + size[0] + ", \"height\": "
                     + size[1] + ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}");
        config.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
    }
    const TemporarySettings settings;
    TintoralApplication app(argc, argv);
    // The file dialog decides whether a typed name is a folder relative to the working
    // folder (a folder "report" there would keep its default suffix off): work in an empty one.
    QTemporaryDir workingFolder;
    QDir::setCurrent(workingFolder.path());
    WindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "windows_test.moc"
