// The register in the application, offscreen: every finished test stored before its report
// shows, register faults told once without costing the report, and the register window
// over a real SQLite register, its dialogs answered by a script instead of a person.
#include "session/HeadlessHost.h"
#include "gui/common/Application.h"
#include "gui/main/MainWindow.h"
#include "gui/register/AppRegister.h"
#include "gui/register/AssignDialog.h"
#include "gui/common/ChartView.h"
#include "gui/register/DynamicsView.h"
#include "gui/register/RegisterWindow.h"
#include "gui/register/SubjectDialog.h"
#include "gui/report/ReportWindow.h"
#include "register/FinishedTest.h"
#include "register/Register.h"
#include "register/TestListModel.h"
#include "report/ReportFile.h"
#include "tests/gui/ScriptedDialogs.h"
#include "tests/gui/WindowKit.h"
#include "tests/support/RegisterTestKit.h"
#include "validity/Validity.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QRadioButton>
#include <QtTest>

namespace {

// Plays a whole test without windows and returns its record ready for Register::Store. The caller
// sets the moment and the subject, and std::nullopt makes it a test of no one. The same seed
// clicks in the same order, so callers pass different seeds to get tests that can differ.
StoredTest HeadlessTest(const QDateTime& moment, std::optional<qint64> subjectId, std::uint32_t seed)
{
    // The headless host plays the left card throughout.
    HeadlessHost host;
    // The seed is copied here before the loop below starts to count it up, so the host gets the
    // value the caller passed.
    host.seconds = seed;
    host.moment = moment;
    StartTest(host);
    // The loop ends when the host leaves the Running state. With two cards visible the click
    // follows the parity of the seed, which then goes up by one: seed 7 clicks 1, 0, 1, 0 and so
    // on. With another number of cards the first visible of the five is clicked and the seed stays
    // as it is.
    while (host.state == HeadlessHost::State::Running)
        host.Click(host.VisibleCount() == 2 ? int(seed++ % 2) : [&] {
            for (int k = 0; k < 5; ++k)
                if (host.visible[k])
                    return k;
            // Reached when none of the five cards is visible, so that the click still has an index
            // in range.
            return 0;
        }());
    // FinishTest gives back both the composed report and the record to store; just the record is
    // wanted here. The gender is fixed to the masculine, whatever the subject's card says.
    StoredTest stored = FinishTest(host.Session, host.ReportMoment(), host.locale, TextGender::Masculine).stored;
    stored.subjectId = subjectId;
    return stored;
}

QAction* Action(QObject* window, const char* name) { return Part<QAction>(window, name); }
QLineEdit* Search(QObject* window) { return Part<QLineEdit>(window, "Search"); }
QTableView* TestTable(QObject* window) { return Part<QTableView>(window, "Tests"); }
QString CardText(QObject* window) { return Part<QLabel>(window, "SubjectCard")->text(); }

// Types the text one character at a time, as a person does (QTest's key clicks take Latin-1 only).
void Type(QLineEdit* edit, const QString& text)
{
    // Each insert changes the text by itself, so whatever listens to the field reacts to every
    // partial text as well as the final one. QLineEdit::insert replaces a selection, so after
    // selectAll the first character wipes the old text and the rest follow it.
    for (QChar c : text)
        edit->insert(QString(c));
}

QList<QString> ListedSubjects() { return Main().registerWindow().ListedSubjects(); }

// Opens the register window from the main window's menu and runs `visit` while it is
// open; the window closes as its close button would unless the visit closed it. The
// window is not modal: the menu item returns with the window open.
void VisitRegister(ScriptedDialogs&, std::function<void(RegisterWindow&)> visit)
{
    // The menu item opens the window, so this also covers the way in that a person uses. It has to
    // be visible in the main window for that, so no test may be running.
    Action(&Main(), "actionRegister")->trigger();
    RegisterWindow& window = Main().registerWindow();
    // A failed check here returns from this helper alone: the visit is skipped and the calling
    // test goes on. Checks made inside a visit behave the same way, leaving the visit and letting
    // the window be closed below.
    QVERIFY(window.isVisible());
    QVERIFY(!window.isModal());
    // Lets the events posted by opening the window be handled before the visit looks at its
    // contents.
    QCoreApplication::processEvents();
    visit(window);
    // A visit that starts a test has already closed the window, and then there is nothing left to
    // reject.
    if (window.isVisible())
        window.reject();
}

// Selects that row alone (selectRow would follow the keyboard modifiers a key click left).
void SelectTest(RegisterWindow& window, int row)
{
    // ClearAndSelect drops the earlier selection in the same step, and Rows widens the one index
    // to the whole row. The index comes from the window's own test list, which has to be the model
    // behind the table for the selection to take it.
    TestTable(&window)->selectionModel()->select(window.Tests()->index(row, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace

// Each private slot is one test; QtTest calls init before it and cleanup after it, so every test
// begins with a newly opened register and a new set of scripted dialogs. The temporary directory
// belongs to the object and is shared by all tests, which is why the files they write there have
// names of their own.
class RegisterWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Filled in by init. Tests that change the database behind the application's back open this
    // same file over a connection of their own.
    QString m_path;
    // Answers dialogs by name from queued scripts, and records which dialogs ran and which
    // messages were shown. Scripts for one name are used up in the order given, so a test must
    // queue them before the action that opens the dialog.
    std::unique_ptr<ScriptedDialogs> dialogs;

    // Usable only while a register is open, since it dereferences the pointer unchecked. The test
    // with the damaged file looks at AppRegister() itself and stays away from this and from Count.
    Register& Reg() { return *AppRegister(); }

    // Counts stored tests of one subject, of no one, or of everyone. The flag wins over the
    // subject: Count(id) asks for that subject, Count({}, true) for the tests of no one, and
    // Count({}) would ask for all. A failed query gives -1, which no expected count equals, so an
    // unreadable register cannot pass for an empty one.
    qint64 Count(std::optional<qint64> subject, bool without = false)
    {
        TestSelection which;
        which.subject = without ? SubjectChoice::Nobody() : subject ? SubjectChoice::Of(*subject) : SubjectChoice::Everyone();
        return Reg().CountTests(which).value_or(-1);
    }

    // Returns the id of the new subject, which the tests use to select and count; a year left out
    // stays unknown.
    qint64 AddSubject(const QString& name, std::optional<int> year = {}) { return AddRegisterSubject(name, year); }

private slots:
    void init()
    {
        // Opens the register and fills in the path and the dialogs through the pointers. When this
        // fails the test function is not run, so the tests can take an open register for granted.
        QVERIFY(OpenFreshRegister(m_dir, &m_path, &dialogs));
    }

    void cleanup()
    {
        CloseFreshRegister(&dialogs);
    }

    void aFinishedTestIsStoredBeforeItsReportShows()
    {
        QList<QByteArray> shown;
        // Starts at -1 so that a report that never showed can be told from one shown with nothing
        // stored yet, which would leave 0.
        qint64 storedWhenShown = -1;
        // The hook runs at the moment the report window shows, and the register is counted inside
        // it. Counting after the test would say nothing about the order of storing and showing.
        WhenShown(&Report(), [&] {
            shown = Report().Lines();
            storedWhenShown = Count({}, true);
        });
        QAction* registerItem = Action(&Main(), "actionRegister");
        QVERIFY(registerItem->isVisible());
        Action(&Main(), "actionStartTest")->trigger();
        QVERIFY(!registerItem->isVisible()); // hidden during a test, like "Начать"
        PlayWholeTest();
        QVERIFY(Report().isVisible());
        QVERIFY(registerItem->isVisible());
        QCOMPARE(storedWhenShown, 1);
        QVERIFY(dialogs->messages.isEmpty());

        std::optional<StoredTest> stored;
        // The register holds a single test by now, so the one the visitor copies is the one just
        // played. The whole test is asked for because the report lines and the record are both
        // compared below.
        Reg().ForEachTest({}, TestParts::Whole, [&](const StoredTest& t) { stored = t; return false; });
        QVERIFY(stored);
        QVERIFY(!stored->subjectId);
        QCOMPARE(stored->reportLines, shown);
        // The moment is taken while the test runs, so it can't be compared exactly; a minute
        // either way leaves room for a slow machine.
        QVERIFY(qAbs(stored->moment.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        QCOMPARE(stored->ranking[0].colour, 3);
        // The record is the answers given: replayed through the core it composes the same report.
        HeadlessHost replay;
        // The report carries the moment of the test, so the replaying host needs the stored local
        // moment before the answers are fed in, or the lines would differ by the time alone.
        replay.moment = stored->LocalMoment();
        QCOMPARE(ReplayRecord(replay, stored->record), QString());
        // Composes the report anew from the replayed session and compares it line by line with
        // what was on screen. An answer lost or changed on its way into the register would show up
        // here. It also pins down that a test of no one is composed in the masculine.
        QCOMPARE(FinishTest(replay.Session, replay.ReportMoment(), replay.locale, TextGender::Masculine).report.Lines(), shown);
    }

    void aStoreFailureIsShownOnceAndTheReportStillShowsAndSaves()
    {
        // The database refuses every new test, as a full disk would.
        {
            // A second, named connection to the same file leaves the application's own connection
            // alone. The block ends before removeDatabase is called, because Qt wants no
            // QSqlDatabase or query object of a connection alive when it is removed.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("refuser"));
            other.setDatabaseName(m_path);
            QVERIFY(other.open());
            // The trigger fails each INSERT into the tests table and leaves reading as it was, so
            // the register stays open and countable. Its text is the one SQLite gives for a full
            // disk, and the message shown to the user is expected below to say «заполнен».
            QVERIFY(QSqlQuery(other).exec(QStringLiteral(
                "CREATE TRIGGER refuse BEFORE INSERT ON tests BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("refuser"));

        QList<QByteArray> shown;
        qsizetype toldBeforeTheReport = -1;
        const QString file = m_dir.filePath(QStringLiteral("kept.TXT"));
        dialogs->Script(QStringLiteral("DlgSave"), {ChooseFile(file)});
        // The number of messages is taken as the report appears. Being 1 there shows that the
        // failure was told first; the total still being 1 at the end shows that neither showing
        // nor saving the report told it again.
        WhenShown(&Report(), [&] {
            shown = Report().Lines();
            toldBeforeTheReport = dialogs->messages.size();
        });
        Action(&Main(), "actionStartTest")->trigger();
        PlayWholeTest();
        Action(&Report(), "actionSave")->trigger();
        // Guards the comparison of the saved file below: a report cut down to a few lines would
        // match its own file just as well.
        QVERIFY(shown.size() > 60);
        QCOMPARE(toldBeforeTheReport, 1);
        QCOMPARE(dialogs->messages.size(), 1);
        QCOMPARE(dialogs->messages[0].title, TintoralTitle());
        QVERIFY2(dialogs->messages[0].text.startsWith(QStringLiteral("Тест не сохранён в картотеке: ")),
                 qPrintable(dialogs->messages[0].text));
        QVERIFY2(dialogs->messages[0].text.contains(QStringLiteral("заполнен")),
                 qPrintable(dialogs->messages[0].text));
        QVERIFY2(dialogs->messages[0].text.contains(QDir::toNativeSeparators(m_path)), qPrintable(dialogs->messages[0].text));
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // What was saved equals the lines on screen put into the report file's format, so the
        // failure to store cost the user nothing of the report.
        QCOMPARE(saved.readAll(), ReportFileBytes(shown));
        // Zero and not -1: the register could still be read, and the refused test left no row
        // behind.
        QCOMPARE(Count({}, true), 0);
    }

    void aRegisterThatCannotBeOpenedIsToldOnceAndTheWindowShowsWhy()
    {
        // The windows go before another register is opened, and ReopenWindows below makes them
        // again, so that they come up with the register that failed to open.
        DestroyWindows();
        const QString damaged = m_dir.filePath(QStringLiteral("damaged.sqlite"));
        QByteArray garbage(64 * 1024, 'x');
        // Sixteen bytes are taken out and the fifteen of the literal put in, which leaves 65535
        // bytes. Byte 15 is then set to zero, so the file begins with SQLite's full sixteen-byte
        // signature and goes on with nothing but 'x'. It looks like a database by its first bytes
        // and cannot be read as one.
        garbage.replace(0, 16, "SQLite format 3");
        garbage[15] = '\0';
        {
            // The block closes the file, so its bytes are written out before the register tries to
            // open it.
            QFile f(damaged);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        OpenAppRegister(damaged);
        // A failed open leaves no register at all, and the reason is kept apart in
        // AppRegisterProblem. The reason has to fit on one line, hence the check for a line break.
        QVERIFY(!AppRegister());
        const QString reason = AppRegisterProblem();
        QVERIFY(!reason.isEmpty());
        QVERIFY2(!reason.contains(u'\n'), qPrintable(reason));
        QVERIFY(ReopenWindows());

        int reports = 0;
        // Each start asks first whether to test without storing.
        dialogs->Script(QStringLiteral("DlgCannotStore"), {Click(QStringLiteral("GoOn")), Click(QStringLiteral("GoOn"))});
        for (int test = 0; test < 2; ++test) {
            // The hook is armed anew in each round. The total of 2 below relies on each one firing
            // once: had the first stayed in force, the second report would have counted twice and
            // made 3.
            WhenShown(&Report(), [&] { ++reports; });
            Action(&Main(), "actionStartTest")->trigger();
            PlayWholeTest();
            // Closed so that the next round shows the report afresh; a window still open from the
            // first test would not be shown again.
            Report().close();
        }
        // The question before the start comes each time, while the message about the failure comes
        // once in all. The two are recorded apart: dialogs by name in ran, messages in their own
        // list.
        QCOMPARE(dialogs->ran.count(QStringLiteral("DlgCannotStore")), 2);
        QCOMPARE(reports, 2);
        QCOMPARE(dialogs->messages.size(), 1); // the first test tells it, the second does not
        QVERIFY2(dialogs->messages[0].text.contains(QDir::toNativeSeparators(damaged)), qPrintable(dialogs->messages[0].text));

        VisitRegister(*dialogs, [&](RegisterWindow& window) {
            QLabel* problem = Part<QLabel>(&window, "Problem");
            QVERIFY(problem->isVisible());
            // In Russian, naming the user's file, with what to do.
            QVERIFY2(problem->text().startsWith(QStringLiteral("Картотека недоступна: файл картотеки «")),
                     qPrintable(problem->text()));
            QVERIFY2(problem->text().contains(QDir::toNativeSeparators(damaged))
                         && problem->text().contains(QStringLiteral("повреждён")),
                     qPrintable(problem->text()));
            // The contents are disabled as a whole, and the actions are checked one by one because
            // menus and shortcuts could reach them without the contents.
            QVERIFY(!Part<QWidget>(&window, "Contents")->isEnabled());
            for (const char* name : {"NewSubject", "EditSubject", "DeleteSubject", "StartTest", "OpenTest",
                                     "AssignTest", "DeleteTest", "SaveCopy"})
                QVERIFY2(!Action(&window, name)->isEnabled(), name);
        });
        QFile f(damaged);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The damaged file is compared byte for byte, after two tests and a visit to the register
        // window, so no attempt at opening or storing may have written into it.
        QCOMPARE(f.readAll(), garbage); // never touched
    }

    void theWindowListsSubjectsAndFiltersAsOneTypes()
    {
        const qint64 ivanov = AddSubject(QStringLiteral("Иванов Иван"), 1980);
        // The lower-case name checks that case plays no part in sorting: by character codes it
        // would come after «Петров», and it is expected right after «Иванов Иван».
        const qint64 ivanova = AddSubject(QStringLiteral("иванова мария"));
        AddSubject(QStringLiteral("Ёлкин"));
        AddSubject(QStringLiteral("Петров"));
        // A fixed offset from UTC makes 09:30 the time the list has to show, whatever zone the
        // machine is set to. The tests below fall on 10, 11 and 12 March for the first subject, 5
        // March for the second and 1 March for no one.
        const QDateTime base(QDate(2025, 3, 10), QTime(9, 30), Qt::OffsetFromUTC, 3 * 3600);
        for (int k = 0; k < 3; ++k)
            QVERIFY(Reg().Store(HeadlessTest(base.addDays(k), ivanov, 100 + k)));
        QVERIFY(Reg().Store(HeadlessTest(base.addDays(-5), ivanova, 7)));
        QVERIFY(Reg().Store(HeadlessTest(base.addDays(-9), std::nullopt, 9)));

        VisitRegister(*dialogs, [&](RegisterWindow& window) {
            // The newest test's subject comes into view.
            QCOMPARE(ListedSubjects(), (QList<QString>{QStringLiteral("Без имени"), QStringLiteral("Ёлкин"),
                                                       QStringLiteral("Иванов Иван"), QStringLiteral("иванова мария"),
                                                       QStringLiteral("Петров")}));
            // No one was selected by hand: the window opens on the subject whose test is the
            // newest, here the one of 12 March.
            QCOMPARE(window.SelectedSubject(), std::optional<qint64>(ivanov));
            QVERIFY(CardText(&window).contains(QStringLiteral("1980 г. р.")));
            QVERIFY(CardText(&window).contains(QStringLiteral("3 теста")));
            TestListModel* tests = window.Tests();
            QCOMPARE(tests->rowCount(), 3);
            // The newest test is in the first row, so row 0 shows 12 March and row 2 shows 10
            // March. The rows picked by number in the other tests count on this order.
            QCOMPARE(tests->index(0, TestListModel::MomentColumn).data().toString(), QStringLiteral("12.03.2025  09:30"));
            QCOMPARE(tests->index(2, TestListModel::MomentColumn).data().toString(), QStringLiteral("10.03.2025  09:30"));
            const QList<int> ranking =
                tests->index(0, TestListModel::RankingColumn).data(TestListModel::RankingRole).value<QList<int>>();
            // The column hands the view a list of colours through a role of its own, and a
            // finished test ranks eight of them.
            QCOMPARE(ranking.size(), 8);
            Shot(&window, "register");

            // Capitals find both the capitalised and the lower-case name, so the search ignores
            // case in Cyrillic too.
            Type(Search(&window), QStringLiteral("ИВАН"));
            QCOMPARE(ListedSubjects(), (QList<QString>{QStringLiteral("Иванов Иван"), QStringLiteral("иванова мария")}));
            // The row counts within the filtered list: row 1 is now «иванова мария», who has one
            // test.
            window.SelectSubjectRow(1);
            QCOMPARE(window.Tests()->rowCount(), 1);
            // Selecting the text first lets the typed characters replace the old search instead of
            // being added to it.
            Search(&window)->selectAll();
            Type(Search(&window), QStringLiteral("ёлк"));
            QCOMPARE(ListedSubjects(), (QList<QString>{QStringLiteral("Ёлкин")}));
            // The one subject left in the list has no tests, so the test list empties and there is
            // nothing to open.
            QCOMPARE(window.Tests()->rowCount(), 0);
            QVERIFY(!Action(&window, "OpenTest")->isEnabled());
            Search(&window)->clear();
            // Four subjects and the entry for tests without a name.
            QCOMPARE(ListedSubjects().size(), 5);
            QVERIFY(window.SelectSubject(std::nullopt));
            QCOMPARE(window.Tests()->rowCount(), 1);
            QVERIFY(!Action(&window, "StartTest")->isEnabled()); // no one to start a test for
            // The entry for tests without a name is found by its own caption, like a subject.
            Type(Search(&window), QStringLiteral("без"));
            QCOMPARE(ListedSubjects(), (QList<QString>{QStringLiteral("Без имени")}));
        });
    }

    void aTestStartedForASubjectIsStoredUnderThem()
    {
        const qint64 petrov = AddSubject(QStringLiteral("Петров"));
        // A second subject who sorts before «Петров», so that a test stored under the first one
        // listed instead of the selected one would be noticed.
        AddSubject(QStringLiteral("Андреева"));
        VisitRegister(*dialogs, [&](RegisterWindow& window) {
            QVERIFY(window.SelectSubject(petrov));
            Action(&window, "StartTest")->trigger();
            QVERIFY(!window.isVisible()); // the register window closes for the test
            // The window system reports a change of the active window through the event loop, so
            // the check is repeated for a while instead of made once.
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&Main())); // and the main window comes forward
        });
        QCOMPARE(Main().windowTitle(), SectionCaption(TintoralTitle(), 1)); // runs as after F2
        PlayWholeTest();
        // Played after the visit has ended: the subject chosen at the start has to last until the
        // test is finished and stored.
        QCOMPARE(Count(petrov), 1);
        QCOMPARE(Count({}, true), 0);
        // The next test started with F2 belongs to no one.
        Main().activateWindow();
        // F2 works as a shortcut of the main window, which needs to be the active one before the
        // key is sent.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(&Main()));
        QTest::keyClick(&Main(), Qt::Key_F2);
        QCOMPARE(Main().windowTitle(), SectionCaption(TintoralTitle(), 1));
        PlayWholeTest();
        // The earlier subject's count stays at 1 and the test of no one goes up to 1, so the
        // choice of a subject holds for one test and is then forgotten.
        QCOMPARE(Count(petrov), 1);
        QCOMPARE(Count({}, true), 1);
    }

    // A woman's test is shown and stored in the feminine; her record's sex changed later
    // rewrites nothing until "Пересоставить отчёт" composes it again, after a question.
    void aWomansReportIsFeminineAndComposedAgainOnlyWhenAsked()
    {
        Subject woman;
        woman.name = QStringLiteral("Петрова");
        woman.sex = QStringLiteral("ж");
        // Adding the subject also writes the new id into the passed record, and the rest of the
        // test uses it from there.
        QVERIFY(Reg().AddSubject(woman));
        QList<QByteArray> shown;
        WhenShown(&Report(), [&] { shown = Report().Lines(); });
        VisitRegister(*dialogs, [&](RegisterWindow& window) {
            QVERIFY(window.SelectSubject(woman.id));
            Action(&window, "StartTest")->trigger();
        });
        PlayWholeTest();
        std::optional<StoredTest> stored;
        Reg().ForEachTest({}, TestParts::Whole, [&](const StoredTest& t) { stored = t; return false; });
        QVERIFY(stored);
        QCOMPARE(stored->reportLines, shown);
        // The gender is read from the stored report's own lines, not from the subject's card, so
        // it tells how the text was really composed.
        QCOMPARE(GenderOfStoredReport(*stored), TextGender::Feminine);

        woman.sex = QStringLiteral("м");
        QVERIFY(Reg().UpdateSubject(woman));
        // Changing the card leaves the stored lines as they were shown.
        QCOMPARE(Reg().Find(stored->id)->reportLines, shown);
        QStringList asked;
        // Two answers for three triggers below: the third finds the report already in the right
        // gender and must not ask. The size of asked checks this at the end.
        dialogs->Script(QStringLiteral("DlgRecompose"), {Reply(false, &asked), Reply(true, &asked)});
        VisitRegister(*dialogs, [&](RegisterWindow& window) {
            QVERIFY(window.SelectSubject(woman.id));
            SelectTest(window, 0);
            QAction* recompose = Action(&window, "RecomposeReport");
            QVERIFY(recompose->isEnabled());
            recompose->trigger(); // "Нет": nothing changes
            QCOMPARE(Reg().Find(stored->id)->reportLines, shown);
            recompose->trigger();
            // After the yes the lines are composed anew from the record, in the gender that the
            // card gives now.
            QCOMPARE(GenderOfStoredReport(*Reg().Find(stored->id)), TextGender::Masculine);
            QVERIFY(Part<QStatusBar>(&window, "StatusBar")->currentMessage().contains(QStringLiteral("пересоставлен в мужском роде")));
            recompose->trigger(); // already so: said, and no question
            QVERIFY(Part<QStatusBar>(&window, "StatusBar")->currentMessage().contains(QStringLiteral("не изменился")));
        });
        QCOMPARE(asked.size(), 2);
        QVERIFY2(asked[0].contains(QStringLiteral("(Петрова) в мужском роде")), qPrintable(asked[0]));
        const StoredTest after = *Reg().Find(stored->id);
        // Composing again replaces the text alone; the answers and the moment of the test stay.
        QCOMPARE(after.record.events.size(), stored->record.events.size());
        QCOMPARE(after.moment, stored->moment);
        QVERIFY(dialogs->messages.isEmpty());
    }

    void aStoredTestOpensWithTheReportAsItWasShown()
    {
        QList<QByteArray> first, reopened;
        QString reopenedText;
        Action(&Main(), "actionStartTest")->trigger();
        PlayWholeTest();
        first = Report().Lines();
        QVERIFY(first.size() > 60);
        // Puts other text into the report window, so that the lines read after reopening can come
        // only from the register and not from what the window still held.
        Report().setReport({"something else"});
        VisitRegister(*dialogs, [&](RegisterWindow& window) {
            // The test just played belongs to no one and is the newest, so the entry without a
            // name is the one selected on opening.
            QVERIFY(window.IsWithoutSubjectSelected());
            QCOMPARE(window.Tests()->rowCount(), 1);
            SelectTest(window, 0);
            QVERIFY(Action(&window, "OpenTest")->isEnabled());
            TestTable(&window)->setFocus();
            // The key goes to the table, so this covers opening by keyboard as well; the action
            // itself is just checked to be enabled.
            QTest::keyClick(TestTable(&window), Qt::Key_Return);
            // Not modal: the results beside the register window, both usable.
            QVERIFY(Report().isVisible());
            QVERIFY(window.isVisible());
            QVERIFY(!QApplication::activeModalWidget());
            reopened = Report().Lines();
            reopenedText = Part<QPlainTextEdit>(&Report(), "reportText")->toPlainText();
        });
        QCOMPARE(reopened, first);
        QStringList lines;
        // Report lines are kept as bytes in code page 1251. Each is decoded and the whole is
        // compared with the text on screen, so the display is checked as well as the lines behind
        // it.
        for (const QByteArray& line : first)
            lines.append(FromCp1251(line));
        QCOMPARE(reopenedText, lines.join(u'\n'));
    }

    void aSubjectOrTestGoneSinceTheListWasReadIsToldAndTheListReadAgain()
    {
        const qint64 petrov = AddSubject(QStringLiteral("Петров"));
        const qint64 sidorov = AddSubject(QStringLiteral("Сидоров"));
        // The record has its id before it is stored, so the same constant can be used below to
        // delete the test.
        const StoredTest test = HeadlessTest(QDateTime(QDate(2025, 5, 4), QTime(14, 5), Qt::UTC), sidorov, 1);
        QVERIFY(Reg().Store(test));
        VisitRegister(*dialogs, [&](RegisterWindow& window) {
            // Deleted elsewhere while the list still shows it: editing opens no card.
            QVERIFY(window.SelectSubject(petrov));
            // Deleting straight through the register leaves the window's list out of date, just as
            // another window working on the same file would.
            QVERIFY(Reg().DeleteSubject(petrov));
            Action(&window, "EditSubject")->trigger();
            // A message was shown but no dialog ran: messages are not entered in ran, so an empty
            // list means that the subject's card was never opened.
            QVERIFY(dialogs->ran.isEmpty());
            QCOMPARE(ListedSubjects(), (QList<QString>{QStringLiteral("Без имени"), QStringLiteral("Сидоров")}));

            QVERIFY(window.SelectSubject(sidorov));
            SelectTest(window, 0);
            QVERIFY(Reg().DeleteTest(test.id));
            Action(&window, "OpenTest")->trigger();
            // The results window stays closed, since there is no report left to put in it, and the
            // list has dropped the row.
            QVERIFY(!Report().isVisible());
            QCOMPARE(window.Tests()->rowCount(), 0);
        });
        QCOMPARE(dialogs->messages.size(), 2);
        QCOMPARE(dialogs->messages[0].text,
                 QStringLiteral("Испытуемый удалён из картотеки, возможно, в другом окне: список прочитан заново."));
        QCOMPARE(dialogs->messages[1].text,
                 QStringLiteral("Тест удалён из картотеки, возможно, в другом окне: список прочитан заново."));
    }

    void deletingAsksNamingWhatGoes()
    {
        const qint64 petrov = AddSubject(QStringLiteral("Петров"));
        const QDateTime moment(QDate(2025, 5, 4), QTime(14, 5), Qt::OffsetFromUTC, 3 * 3600);
        QVERIFY(Reg().Store(HeadlessTest(moment, petrov, 1)));
        QVERIFY(Reg().Store(HeadlessTest(moment.addDays(1), petrov, 2)));
        QVERIFY(Reg().Store(HeadlessTest(moment.addDays(2), std::nullopt, 3)));

        QStringList asked;
        // Used up in this order by the four triggers below: no and yes for the test, then no and
        // yes for the subject.
        dialogs->Script(QStringLiteral("DlgConfirm"), {Reply(false, &asked), Reply(true, &asked), Reply(false, &asked),
                                                       Reply(true, &asked)});
        VisitRegister(*dialogs, [&](RegisterWindow& window) {
            QVERIFY(window.SelectSubject(petrov));
            // The newest comes first, so row 1 is the test of 4 May, the date the question is
            // expected to name.
            SelectTest(window, 1);
            Action(&window, "DeleteTest")->trigger(); // no
            QCOMPARE(Count(petrov), 2);
            Action(&window, "DeleteTest")->trigger(); // yes
            QCOMPARE(Count(petrov), 1);
            QCOMPARE(window.Tests()->rowCount(), 1);
            // Stored past the window, which therefore has to read the list again before it can
            // count two tests in its next question.
            QVERIFY(Reg().Store(HeadlessTest(moment.addDays(3), petrov, 4)));
            window.Reload();
            QVERIFY(window.SelectSubject(petrov));
            Action(&window, "DeleteSubject")->trigger(); // no
            QCOMPARE(Count(petrov), 2);
            Action(&window, "DeleteSubject")->trigger(); // yes
            // Deleting the subject takes their tests along, and the question said how many. Tests
            // of no one are outside this and stay.
            QVERIFY(!Reg().FindSubject(petrov));
            QCOMPARE(Count(petrov), 0);
            QCOMPARE(Count({}, true), 1); // the test of no one stays
            QCOMPARE(ListedSubjects(), QList<QString>{QStringLiteral("Без имени")});
        });
        QCOMPARE(asked.size(), 4);
        QCOMPARE(asked[0], QStringLiteral("Удалить тест от 04.05.2025 14:05 (Петров)?"));
        // A refusal changed nothing, so asking again about the same row gives the same question.
        QCOMPARE(asked[1], asked[0]);
        QCOMPARE(asked[2], QStringLiteral("Удалить испытуемого «Петров» и его 2 теста?"));
        QVERIFY(dialogs->messages.isEmpty());
    }

    void deletingAndAssigningActOnTheWholeSelection()
    {
        const qint64 petrov = AddSubject(QStringLiteral("Петров"));
        const qint64 orlova = AddSubject(QStringLiteral("Орлова"));
        const QDateTime moment(QDate(2025, 5, 4), QTime(14, 5), Qt::OffsetFromUTC, 3 * 3600);
        // Six tests from 4 to 9 May, in rows 0 to 5 from the newest down. Deleting rows 0, 2 and 4
        // removes 9, 7 and 5 May and leaves 8, 6 and 4 May. Rows 0 and 1 of those, 8 and 6 May,
        // then go to the other subject, and the last one left is 4 May.
        for (int k = 0; k < 6; ++k)
            QVERIFY(Reg().Store(HeadlessTest(moment.addDays(k), petrov, 10 + k)));
        QStringList asked;
        dialogs->Script(QStringLiteral("DlgConfirm"), {Reply(true, &asked), Reply(true, &asked)});
        dialogs->Script(QStringLiteral("DlgAssign"), {[&](QDialog& dialog) {
                            auto& choose = static_cast<AssignDialog&>(dialog);
                            // QtTest's checks return without a value when they fail, which doesn't
                            // compile in a function that returns the dialog's result. A small
                            // function called at once takes that return, so the dialog is still
                            // answered after a failed check.
                            [&] { QCOMPARE(Part<QLabel>(&choose, "AssignText")->text(),
                                           QStringLiteral("Отнести выделенные тесты (2) к испытуемому:")); }();
                            // The search leaves one subject in the list, and accepting the dialog
                            // takes that one without a click on it.
                            choose.Search(QStringLiteral("орл"));
                            choose.accept();
                            return choose.result();
                        }});
        VisitRegister(*dialogs, [&](RegisterWindow& window) {
            QVERIFY(window.SelectSubject(petrov));
            QTableView* table = TestTable(&window);
            // Select without Clear adds each row to those already chosen, so the old selection has
            // to be dropped first.
            const auto select = [&](QList<int> rows) {
                table->clearSelection();
                for (int row : rows)
                    table->selectionModel()->select(window.Tests()->index(row, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
            };
            select({0, 2, 4});
            QCOMPARE(Part<QLabel>(&window, "TestDetails")->text(), QStringLiteral("Выделено: 3 теста."));
            // Delete in the search field types, it deletes nothing.
            Search(&window)->setFocus();
            // The field is empty, so the key has nothing to erase there, and no question may come
            // up although three tests are still selected.
            QTest::keyClick(Search(&window), Qt::Key_Delete);
            QVERIFY(asked.isEmpty());
            // Delete in the list asks once, naming how many, and deletes all three.
            table->setFocus();
            QTest::keyClick(table, Qt::Key_Delete);
            // Comparing the whole list checks the number of questions along with the wording:
            // three tests are deleted after a single question.
            QCOMPARE(asked, QStringList{QStringLiteral("Удалить 3 выделенных теста (Петров)?")});
            QCOMPARE(Count(petrov), 3);
            select({0, 1});
            Action(&window, "AssignTest")->trigger();
            QCOMPARE(Count(petrov), 1);
            QCOMPARE(Count(orlova), 2);
            // One test: the question names it.
            select({0});
            Action(&window, "DeleteTest")->trigger();
            QCOMPARE(asked.last(), QStringLiteral("Удалить тест от 04.05.2025 14:05 (Петров)?"));
            QCOMPARE(Count(petrov), 0);
        });
    }

    void theSelectedTestsProtocolsGoIntoOneFile()
    {
        const qint64 smirnova = AddSubject(QStringLiteral("Смирнова Анна Викторовна"), 1990);
        const QDateTime moment(QDate(2025, 5, 4), QTime(14, 5), Qt::OffsetFromUTC, 3 * 3600);
        // One day later than the other test, so it is row 0 in the list, comes first in the file
        // and gives its date to the suggested file name.
        StoredTest byLink = HeadlessTest(moment.addDays(1), smirnova, 7);
        byLink.origin.kind = LinkOriginKind();
        byLink.origin.userAgent = QStringLiteral("Mozilla/5.0 (Linux; Android 14) Firefox/128.0");
        byLink.origin.viewportWidth = 360;
        byLink.origin.viewportHeight = 640;
        byLink.origin.colourDepth = 24;
        QVERIFY(Reg().Store(HeadlessTest(moment, smirnova, 3)));
        QVERIFY(Reg().Store(byLink));
        const QString pdf = m_dir.filePath(QStringLiteral("protocols.pdf"));
        QString suggested;
        // The suggested name is read before ChooseFile puts the test's own path in its place.
        // ChooseFile makes a script, which is called here directly with the same dialog.
        dialogs->Script(QStringLiteral("DlgProtocolFile"), {[&](QDialog& dialog) {
                            suggested = static_cast<QFileDialog&>(dialog).selectedFiles().value(0);
                            return ChooseFile(pdf)(dialog);
                        }});
        VisitRegister(*dialogs, [&](RegisterWindow& window) {
            QVERIFY(window.SelectSubject(smirnova));
            // The test by link tells where it was taken.
            SelectTest(window, 0);
            const QString details = Part<QLabel>(&window, "TestDetails")->text();
            QVERIFY2(details.contains(QStringLiteral("Где проведён: по ссылке; 360×640; 24 бит")) && details.contains(QStringLiteral("Firefox/128.0")),
                     qPrintable(details));
            SelectTest(window, 1);
            QVERIFY2(Part<QLabel>(&window, "TestDetails")->text().contains(QStringLiteral("Где проведён: на этом компьютере")),
                     qPrintable(Part<QLabel>(&window, "TestDetails")->text()));
            // Both tests are selected, so the print shortcut writes two protocols. The platform's
            // own key sequence is used rather than one spelled out.
            TestTable(&window)->selectAll();
            QTest::keySequence(&window, QKeySequence::Print);
            QCOMPARE(window.StatusText(), QStringLiteral("Протоколы (2) сохранены в один файл: %1").arg(QDir::toNativeSeparators(pdf)));
        });
        // Just the file name is compared, since the suggested folder depends on the machine.
        QVERIFY2(QFileInfo(suggested).fileName() == QStringLiteral("Смирнова Анна Викторовна 2025-05-05 протокол.pdf"), qPrintable(suggested));
        QVERIFY(dialogs->messages.isEmpty());
        QProcess text;
        // The text is read back with the external pdftotext program, which has to be installed: if
        // it doesn't start, the wait below fails. The dash sends the text to standard output.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(30000));
        const QString all = QString::fromUtf8(text.readAllStandardOutput());
        // Two protocols, each from a new page, each with the subject's name and its own moment.
        const QStringList pages = all.split(u'\f');
        QList<int> startPages;
        // Pages that carry the moment of either test are collected. Later pages of a long protocol
        // may lack it and are passed over, so the check below asks for two different pages rather
        // than for a fixed count.
        for (int k = 0; k < pages.size(); ++k)
            if (pages[k].contains(QStringLiteral("05.05.2025 14:05")) || pages[k].contains(QStringLiteral("04.05.2025 14:05")))
                startPages.append(k);
        QVERIFY2(all.count(QStringLiteral("Смирнова Анна Викторовна")) >= 2, qPrintable(all.left(2000)));
        QVERIFY2(all.indexOf(QStringLiteral("05.05.2025 14:05")) < all.indexOf(QStringLiteral("04.05.2025 14:05")), qPrintable(all.left(2000)));
        QVERIFY2(startPages.size() >= 2 && startPages.first() != startPages.last(), qPrintable(all.left(2000)));
    }

    void theSubjectFormsKeysAndLimits()
    {
        // The form is used directly, without the register window or a script, so that keys can be
        // sent to it while it stays open.
        SubjectDialog form;
        form.Load(Subject{});
        form.show();
        // The focus checks below need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // A year left at its lowest value is shown as words, and Entered below turns it into no
        // year at all.
        QCOMPARE(Part<QSpinBox>(&form, "BirthYear")->text(), QStringLiteral("не указан"));
        auto* note = Part<QPlainTextEdit>(&form, "Note");
        Type(Part<QLineEdit>(&form, "Name"), QStringLiteral("Козлов"));
        note->setFocus();
        // A plain text field would by itself take Tab as a character. Here it has to move the
        // focus on and leave the note empty, or the keyboard would be trapped in the note.
        QTest::keyClick(note, Qt::Key_Tab);
        QVERIFY(!note->hasFocus());
        QCOMPARE(note->toPlainText(), QString());
        note->setFocus();
        QTest::keyClick(note, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(Part<QLineEdit>(&form, "Groups")->hasFocus());
        QCOMPARE(note->toPlainText(), QString());
        // A name over the limit is refused, the limit named; Ctrl+Enter confirms a good one.
        auto* name = Part<QLineEdit>(&form, "Name");
        // One character over the limit, the shortest name that has to be refused.
        name->setText(QString(SubjectDialog::MaxNameLength + 1, u'я'));
        QVERIFY(Part<QLabel>(&form, "NameLimit")->isVisible());
        QVERIFY(Part<QLabel>(&form, "NameLimit")->text().contains(QString::number(SubjectDialog::MaxNameLength)));
        note->setFocus();
        QTest::keyClick(note, Qt::Key_Return, Qt::ControlModifier);
        // The keys that confirm the form from the note do nothing while the name is too long, so
        // the shortcut can't get round the check.
        QVERIFY(form.isVisible());
        name->setText(QStringLiteral("Козлов"));
        QVERIFY(!Part<QLabel>(&form, "NameLimit")->isVisible());
        note->setFocus();
        QTest::keyClick(note, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(form.result(), int(QDialog::Accepted));
        // Entered lays the fields over the record it is given; an empty one is passed, so what
        // comes back was taken from the form.
        QCOMPARE(form.Entered(Subject{}).birthYear, std::nullopt);
        QCOMPARE(form.Entered(Subject{}).name, QStringLiteral("Козлов"));
    }

    void subjectsAreAddedEditedAndGivenTheirTests()
    {
        // A test of no one, stored first so that there is something to give to the new subject.
        QVERIFY(Reg().Store(HeadlessTest(QDateTime::currentDateTime(), std::nullopt, 5)));
        const QString copy = m_dir.filePath(QStringLiteral("copy.sqlite"));
        // Quotes, a semicolon and pieces of SQL: the note has to come back from the register
        // exactly as typed.
        const QString note = QStringLiteral("после сборов; «тест» 'a' OR 1=1 --");
        dialogs->Script(QStringLiteral("FrmSubject"),
                        {[&](QDialog& form) {
                             // A new subject, as a person fills the form.
                             QPushButton* ok = Part<QDialogButtonBox>(&form, "Buttons")->button(QDialogButtonBox::Ok);
                             [&] { QVERIFY(!ok->isEnabled()); }();
                             Type(Part<QLineEdit>(&form, "Name"), QStringLiteral("Сидорова Анна"));
                             Part<QSpinBox>(&form, "BirthYear")->setValue(1990);
                             // The item at index 2 is the feminine one, stored as «ж», as the
                             // check after saving shows.
                             Part<QComboBox>(&form, "Sex")->setCurrentIndex(2);
                             Part<QPlainTextEdit>(&form, "Note")->setPlainText(note);
                             ok->click();
                             return form.result();
                         },
                         [&](QDialog& form) {
                             // The year taken away again.
                             [&] { QCOMPARE(Part<QLineEdit>(&form, "Name")->text(), QStringLiteral("Сидорова Анна")); }();
                             QSpinBox* year = Part<QSpinBox>(&form, "BirthYear");
                             // The lowest value stands for an unknown year, so setting it takes
                             // the 1990 away again.
                             year->setValue(year->minimum());
                             Part<QDialogButtonBox>(&form, "Buttons")->button(QDialogButtonBox::Ok)->click();
                             return form.result();
                         }});
        dialogs->Script(QStringLiteral("DlgAssign"), {[](QDialog& dialog) {
                            // The list follows the search as one types.
                            auto& choose = static_cast<AssignDialog&>(dialog);
                            [&] { QCOMPARE(choose.Listed().size(), 1); }();
                            Type(Part<QLineEdit>(&choose, "AssignSearch"), QStringLiteral("ПЕТ"));
                            [&] { QVERIFY(choose.Listed().isEmpty()); }();
                            // Cleared before the second search, or the new letters would be added
                            // to the ones that found nobody.
                            Part<QLineEdit>(&choose, "AssignSearch")->clear();
                            Type(Part<QLineEdit>(&choose, "AssignSearch"), QStringLiteral("сидор"));
                            [&] { QCOMPARE(choose.Listed(), QStringList{QStringLiteral("Сидорова Анна")}); }();
                            choose.accept();
                            return choose.result();
                        }});
        dialogs->Script(QStringLiteral("DlgSaveCopy"), {ChooseFile(copy)});
        VisitRegister(*dialogs, [&](RegisterWindow& window) {
            Action(&window, "NewSubject")->trigger();
            // Looked up in capitals, so finding by name ignores case as the search does.
            const std::optional<Subject> added = Reg().FindSubjectByName(QStringLiteral("СИДОРОВА АННА"));
            QVERIFY(added);
            QCOMPARE(added->birthYear, std::optional<int>(1990));
            QCOMPARE(added->sex, QStringLiteral("ж"));
            QCOMPARE(added->note, note);
            // The new subject is selected at once, and the next action relies on it: it edits
            // whoever is selected.
            QCOMPARE(window.SelectedSubject(), std::optional<qint64>(added->id));

            Action(&window, "EditSubject")->trigger();
            QCOMPARE(Reg().FindSubject(added->id)->birthYear, std::nullopt);

            // The test of no one is given to her.
            QVERIFY(window.SelectSubject(std::nullopt));
            SelectTest(window, 0);
            Action(&window, "AssignTest")->trigger();
            // The test leaves the list of the entry without a name as soon as it has a subject.
            QCOMPARE(window.Tests()->rowCount(), 0);
            QCOMPARE(Count(added->id), 1);

            Action(&window, "SaveCopy")->trigger();
        });
        // The order of the dialogs is checked together with their number, so a dialog too many or
        // out of turn fails here.
        QCOMPARE(dialogs->ran, (QStringList{QStringLiteral("FrmSubject"),
                                            QStringLiteral("FrmSubject"), QStringLiteral("DlgAssign"),
                                            QStringLiteral("DlgSaveCopy")}));
        QVERIFY(dialogs->messages.isEmpty());
        QString error;
        // The copy is opened as a register in its own right, which shows that it is a whole
        // database and not just a file of the right name. It must hold the one test and the one
        // subject.
        const std::unique_ptr<Register> copied = Register::Open(copy, &error);
        QVERIFY2(copied, qPrintable(error));
        QCOMPARE(copied->CountTests({}), std::optional<qint64>(1));
        QCOMPARE(copied->Subjects()->size(), 1);
    }

    void theCardTakesTheNamesPartsAndGroupsAndTheListFiltersByGroup()
    {
        const qint64 code = AddSubject(QStringLiteral("К-17"), 1980);
        Subject coded = *Reg().FindSubject(code);
        // The card is read, changed and written back whole, so the fields set when it was added
        // are kept.
        coded.groups = {QStringLiteral("Отдел кадров")};
        QVERIFY(Reg().UpdateSubject(coded));
        dialogs->Script(
            QStringLiteral("FrmSubject"),
            {[&](QDialog& form) {
                 auto* name = Part<QLineEdit>(&form, "Name");
                 QPushButton* ok = Part<QDialogButtonBox>(&form, "Buttons")->button(QDialogButtonBox::Ok);
                 Type(Part<QLineEdit>(&form, "Surname"), QStringLiteral("Иванова"));
                 // The parts make the name: the code field is not needed, and the name is enough to confirm.
                 [&] {
                     QVERIFY(!name->isEnabled());
                     QVERIFY(ok->isEnabled());
                 }();
                 Type(Part<QLineEdit>(&form, "FirstName"), QStringLiteral("Анна"));
                 Type(Part<QLineEdit>(&form, "Patronymic"), QStringLiteral("Ильинична"));
                 Part<QDateEdit>(&form, "BirthDate")->setDate(QDate(2009, 2, 28));
                 [&] {
                     QSpinBox* year = Part<QSpinBox>(&form, "BirthYear");
                     // A full date decides the year, so the year follows it and is locked against
                     // a different entry.
                     QCOMPARE(year->value(), 2009);
                     QVERIFY(!year->isEnabled());
                 }();
                 Type(Part<QLineEdit>(&form, "Education"), QStringLiteral("среднее общее"));
                 Type(Part<QLineEdit>(&form, "Occupation"), QStringLiteral("учащаяся"));
                 Type(Part<QLineEdit>(&form, "Referral"), QStringLiteral("тревожность перед экзаменами"));
                 // Uneven spaces and a trailing comma are put in on purpose. The text is split at
                 // the commas, trimmed and rid of the empty piece: the form shows «9 Б, Тревожные»
                 // when it is opened again.
                 Type(Part<QLineEdit>(&form, "Groups"), QStringLiteral("9 Б,  Тревожные , "));
                 ok->click();
                 return form.result();
             },
             [&](QDialog& form) {
                 // Opened again: every field as it was entered.
                 [&] {
                     QCOMPARE(Part<QLineEdit>(&form, "Surname")->text(), QStringLiteral("Иванова"));
                     QCOMPARE(Part<QLineEdit>(&form, "Patronymic")->text(), QStringLiteral("Ильинична"));
                     // The code field is empty although the subject has a name, because that name
                     // is made up of the three parts.
                     QCOMPARE(Part<QLineEdit>(&form, "Name")->text(), QString());
                     QCOMPARE(Part<QDateEdit>(&form, "BirthDate")->date(), QDate(2009, 2, 28));
                     QCOMPARE(Part<QLineEdit>(&form, "Groups")->text(), QStringLiteral("9 Б, Тревожные"));
                 }();
                 // The parts taken away: a code names her; the date unknown, the year stays.
                 for (const char* part : {"Surname", "FirstName", "Patronymic"})
                     Part<QLineEdit>(&form, part)->clear();
                 [&] { QVERIFY(Part<QLineEdit>(&form, "Name")->isEnabled()); }();
                 Type(Part<QLineEdit>(&form, "Name"), QStringLiteral("Шифр 5"));
                 auto* date = Part<QDateEdit>(&form, "BirthDate");
                 // The earliest date stands for an unknown one, the way the lowest year does.
                 date->setDate(date->minimumDate());
                 [&] { QCOMPARE(date->text(), QStringLiteral("не указана")); }();
                 Part<QLineEdit>(&form, "Groups")->setText(QStringLiteral("Отдел кадров"));
                 Part<QDialogButtonBox>(&form, "Buttons")->button(QDialogButtonBox::Ok)->click();
                 return form.result();
             }});
        VisitRegister(*dialogs, [&](RegisterWindow& window) {
            auto* group = Part<QComboBox>(&window, "Group");
            Action(&window, "NewSubject")->trigger();
            // Found by the patronymic, in lower case: the search looks into the whole composed
            // name.
            const std::optional<QList<Subject>> found = Reg().Subjects(QStringLiteral("ильин"));
            QVERIFY(found && found->size() == 1);
            const Subject anna = found->front();
            QCOMPARE(anna.name, QStringLiteral("Иванова Анна Ильинична"));
            QCOMPARE(anna.birthYear, std::optional<int>(2009));
            QCOMPARE(anna.referral, QStringLiteral("тревожность перед экзаменами"));
            QCOMPARE(window.SelectedSubject(), std::optional<qint64>(anna.id));
            const QString card = Part<QLabel>(&window, "SubjectCard")->text();
            for (const char* shown : {"Иванова Анна Ильинична", "28.02.2009 г. р.", "среднее общее", "учащаяся",
                                      "Причина обращения: тревожность перед экзаменами", "Группы: 9 Б, Тревожные"})
                QVERIFY2(card.contains(QString::fromUtf8(shown)), qPrintable(card));

            // The filter lists the groups; a group shows its members only, and nobody's tests stay out.
            QVERIFY(group->isVisible());
            QStringList choices;
            for (int k = 0; k < group->count(); ++k)
                choices.append(group->itemText(k));
            // The first choice lifts the filter, and after it come the groups in use, sorted: two
            // from the new card and one from the card made at the start.
            QCOMPARE(choices, (QStringList{"Все группы", "9 Б", "Отдел кадров", "Тревожные"}));
            QCOMPARE(window.ListedSubjects(), (QStringList{"Без имени", "Иванова Анна Ильинична", "К-17"}));
            group->setCurrentText(QStringLiteral("Отдел кадров"));
            QCOMPARE(window.ListedSubjects(), QStringList{"К-17"});
            group->setCurrentText(QStringLiteral("9 Б"));
            QCOMPARE(window.ListedSubjects(), QStringList{"Иванова Анна Ильинична"});
            // The search works within the chosen group. «К-17» would match these letters but
            // belongs to another group, so nothing is listed.
            Type(Part<QLineEdit>(&window, "Search"), QStringLiteral("к-1"));
            QCOMPARE(window.ListedSubjects(), QStringList{});
            // The search has to go before the next step, which selects a subject that these
            // letters would keep out of the list.
            Part<QLineEdit>(&window, "Search")->clear();

            // Moved out of "9 Б", the only member: the group is gone and the list shows everyone.
            QVERIFY(window.SelectSubject(anna.id));
            Action(&window, "EditSubject")->trigger();
            const std::optional<Subject> changed = Reg().FindSubject(anna.id);
            QCOMPARE(changed->name, QStringLiteral("Шифр 5"));
            QCOMPARE(changed->birthDate, std::nullopt);
            // The date is gone and the year that came from it stays, as a year known by itself.
            QCOMPARE(changed->birthYear, std::optional<int>(2009));
            // The chosen group lost its last member and vanished from the choices, so the filter
            // falls back to the first one. Two are left: all groups and «Отдел кадров».
            QCOMPARE(group->currentIndex(), 0);
            QCOMPARE(group->count(), 2);
            group->setCurrentText(QStringLiteral("Отдел кадров"));
            QCOMPARE(window.ListedSubjects(), (QStringList{"К-17", "Шифр 5"}));
        });
        QCOMPARE(dialogs->ran, (QStringList{"FrmSubject", "FrmSubject"}));
        QVERIFY(dialogs->messages.isEmpty());
    }

    // The details pane says what the results window and the protocol say: the one duration
    // format, the one phrase for the place, and the answers' findings.
    void theDetailsSayTheDurationPlaceAndFindingsAsTheResultsWindowDoes()
    {
        const qint64 anna = AddSubject(QStringLiteral("Анна"));
        StoredTest repeated = PlayedTestWithRepeats(1294218423, QDateTime(QDate(2025, 4, 1), QTime(9, 0)).toUTC());
        repeated.subjectId = anna;
        // The contradiction is a mark on the stored test, not something read from the answers, so
        // ValidityOf is given the same value separately below.
        repeated.contradictory = true;
        StoredTest sound = PlayedTest(11, QDateTime(QDate(2025, 3, 1), QTime(9, 0)).toUTC());
        sound.subjectId = anna;
        QVERIFY(Reg().Store(repeated) && Reg().Store(sound));
        const Validity findings = ValidityOf(repeated.record, true);
        QVERIFY(!findings.Sound());
        VisitRegister(*dialogs, [&](RegisterWindow& window) {
            QVERIFY(window.SelectSubject(anna));
            SelectTest(window, 0);
            const QString details = Part<QLabel>(&window, "TestDetails")->text();
            // The expected text is built with the shared duration format from the record's own
            // times, so a second way of writing durations in the pane would fail here.
            QVERIFY2(details.contains(QStringLiteral(", длительность ") + DurationText(ChoiceTimesOf(repeated.record).totalMilliseconds)),
                     qPrintable(details));
            QVERIFY2(details.contains(QStringLiteral("Где проведён: на этом компьютере")), qPrintable(details));
            for (const QString& line : findings.Lines())
                QVERIFY2(details.contains(line), qPrintable(details + QStringLiteral(" / ") + line));
            SelectTest(window, 1);
            const QString plain = Part<QLabel>(&window, "TestDetails")->text();
            // The other test's own findings, and none of the first's that are not its own.
            const QStringList own = ValidityOf(sound.record, false).Lines();
            for (const QString& line : own)
                QVERIFY2(plain.contains(line), qPrintable(plain));
            for (const QString& line : findings.Lines())
                QVERIFY2(own.contains(line) || !plain.contains(line), qPrintable(plain));
            // Keeps the loop above from passing without having checked anything: the first test
            // has a finding that the second lacks.
            QVERIFY(!findings.repeatedSections.isEmpty() && !own.contains(findings.Lines().first()));
        });
    }

    // The test list marks a test whose answers have findings, with their lines as the
    // tooltip, and leaves a sound one blank; a register kept before the marks (its tests
    // without their facts) shows them once this program has opened it.
    void theTestListMarksTheFindingsAlsoOfAnOlderRegister()
    {
        const qint64 anna = AddSubject(QStringLiteral("Анна"));
        StoredTest repeated = PlayedTestWithRepeats(1294218423, QDateTime(QDate(2025, 4, 1), QTime(9, 0)).toUTC());
        repeated.subjectId = anna;
        repeated.contradictory = true;
        for (TRecordEvent& event : repeated.record.events) // half a second a choice: a short test
            if (event.kind == TRecordEvent::Choice)
                event.milliseconds = 500;
        // Two seconds a choice: nothing hurried, nothing short.
        StoredTest sound = PlayedTest(11, QDateTime(QDate(2025, 3, 1), QTime(9, 0)).toUTC());
        sound.subjectId = anna;
        for (TRecordEvent& event : sound.record.events)
            if (event.kind == TRecordEvent::Choice)
                event.milliseconds = 2000;
        QVERIFY(Reg().Store(repeated) && Reg().Store(sound));
        const Validity findings = ValidityOf(repeated.record, true);
        // The exact mark is fixed before the window is opened, so a change in the findings
        // themselves is told apart from a fault in the list.
        QCOMPARE(findings.Mark(), QStringLiteral("повторы 2, противоречия, короткий"));
        QVERIFY(ValidityOf(sound.record, false).Sound());
        // Opens the same two rows with different expectations for the first: the April test is row
        // 0 and marked, the March test is row 1 and blank. The test calls it under the default
        // limits, under the changed setting and after the older register has been opened.
        const auto expectMarks = [&](RegisterWindow& window, const Validity& first) {
            QVERIFY(window.SelectSubject(anna));
            const QAbstractItemModel* list = TestTable(&window)->model();
            QCOMPARE(list->rowCount(), 2);
            QCOMPARE(list->headerData(TestListModel::ValidityColumn, Qt::Horizontal).toString(), QStringLiteral("Достоверность"));
            const QModelIndex marked = list->index(0, TestListModel::ValidityColumn);
            QCOMPARE(marked.data().toString(), first.Mark());
            QCOMPARE(marked.data(Qt::ToolTipRole).toString(), first.Lines().join(u'\n'));
            const QModelIndex blank = list->index(1, TestListModel::ValidityColumn);
            QCOMPARE(blank.data().toString(), QString());
            // No value at all, rather than an empty text, so no tooltip exists for a test without
            // findings.
            QVERIFY(!blank.data(Qt::ToolTipRole).isValid());
            QVERIFY(!TestTable(&window)->isColumnHidden(TestListModel::ValidityColumn));
        };
        VisitRegister(*dialogs, [&](RegisterWindow& window) { expectMarks(window, findings); });

        // The settings' limits weigh the kept facts: the test is not short under a limit of ten
        // seconds.
        QSettings().setValue(QStringLiteral("test/shortTestSeconds"), 10);
        ValidityLimits lenient;
        lenient.shortTestMilliseconds = 10000;
        const Validity lenientFindings = ValidityOf(repeated.record, true, lenient);
        QCOMPARE(lenientFindings.Mark(), QStringLiteral("повторы 2, противоречия"));
        VisitRegister(*dialogs, [&](RegisterWindow& window) { expectMarks(window, lenientFindings); });
        // Taken back before the next visit, which expects the mark under the default limits again.
        QSettings().remove(QStringLiteral("test/shortTestSeconds"));

        // The same register as the program before kept it: no facts beside the tests.
        DestroyWindows();
        // The windows are gone first, then the register they worked on, and only then does another
        // connection change the table's columns.
        CloseAppRegister();
        {
            QSqlDatabase older = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
            older.setDatabaseName(m_path);
            QVERIFY(older.open());
            // The query lives in the same block as the connection, so both are gone before the
            // connection's name is removed.
            QSqlQuery q(older);
            for (const char* column : {"repeated_sections", "choices", "fast_choices", "fast_choice_ms"})
                QVERIFY2(q.exec(QStringLiteral("ALTER TABLE tests DROP COLUMN %1").arg(QLatin1String(column))),
                         qPrintable(q.lastError().text()));
            // SQLite keeps this number in the file for the program's own use. Lowered to 7 along
            // with the dropped columns, it makes the file look like one from before the facts were
            // kept, so opening it has to add them.
            QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = 7")));
            older.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("older"));
        OpenAppRegister(m_path);
        QVERIFY2(AppRegister(), qPrintable(AppRegisterProblem()));
        QVERIFY(ShowFreshWindows());
        VisitRegister(*dialogs, [&](RegisterWindow& window) {
            // The findings are the same as before the columns were dropped, so the facts were
            // worked out again from the kept answers.
            expectMarks(window, findings);
            Shot(&window, "register-findings");
        });
        QVERIFY(dialogs->messages.isEmpty());
    }

    void theDynamicsComparisonAndExportWorkOnTheListedTests()
    {
        const qint64 anna = AddSubject(QStringLiteral("Анна"), 1990);
        const qint64 boris = AddSubject(QStringLiteral("Борис"));
        QList<StoredTest> stored;
        for (int k = 0; k < 3; ++k) {
            // Mondays a week apart, 6, 13 and 20 January, kept in a list from oldest to newest.
            // The windows show them the other way round: stored[2] is row 0 and stored[0] is row
            // 2.
            stored.append(HeadlessTest(QDateTime(QDate(2025, 1, 6 + 7 * k), QTime(10, 0)), anna, 40 + 3 * k));
            QVERIFY(Reg().Store(stored.last()));
        }
        QVERIFY(Reg().Store(HeadlessTest(QDateTime(QDate(2025, 2, 1), QTime(10, 0)), boris, 7)));
        const QString csv = m_dir.filePath(QStringLiteral("selection.csv"));
        const QString jsonl = m_dir.filePath(QStringLiteral("all.jsonl"));
        QList<QByteArray> opened;
        // Takes the lines when the results open from the dynamics dialog, to be compared once that
        // dialog has closed.
        dialogs->Script(QStringLiteral("FrmRes"), {Visit([&] { opened = Report().Lines(); })});

        VisitRegister(*dialogs, [&](RegisterWindow& window) {
            [&] {
                QVERIFY(window.SelectSubject(boris));
                QVERIFY(!Action(&window, "Dynamics")->isEnabled()); // one test: no course to draw
                QVERIFY(window.SelectSubject(anna));
                QVERIFY(Action(&window, "Dynamics")->isEnabled());
                QVERIFY(!Action(&window, "Compare")->isEnabled()); // one test selected

                // Dynamics: the three tests, oldest first; clicking the newest opens it.
                dialogs->Script(QStringLiteral("FrmDynamics"), {[&](QDialog& dialog) {
                    // The script stands in for running the dialog, so it has to show the dialog
                    // itself; the chart needs a laid-out window before a point on it can be
                    // clicked.
                    dialog.show();
                    auto* view = dialog.findChild<DynamicsView*>();
                    [&] {
                        QVERIFY(view);
                        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
                        QCOMPARE(view->Tests().size(), 3);
                        QCOMPARE(view->Tests().last().id, stored[2].id);
                        // The points are counted from the oldest test, so index 2 is the newest.
                        // Its place is asked of the chart instead of being written down as pixels.
                        const QPoint at = view->PlacesView()->PointPosition(0, 2).toPoint();
                        QTest::mouseClick(view->PlacesView(), Qt::LeftButton, {}, at);
                    }();
                    return int(QDialog::Rejected);
                }});
                Action(&window, "Dynamics")->trigger();
                QCOMPARE(opened, stored[2].reportLines);

                // Two tests selected: compared, the earlier above.
                TestTable(&window)->clearSelection();
                // Row 0 is 20 January and row 2 is 6 January. The later one is selected first, so
                // the earlier being above comes from the dates and not from the order of
                // selection.
                for (int row : {0, 2})
                    TestTable(&window)->selectionModel()->select(window.Tests()->index(row, 0),
                                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
                QVERIFY(Action(&window, "Compare")->isEnabled());
                QString upper;
                dialogs->Script(QStringLiteral("FrmCompare"), {[&](QDialog& dialog) {
                    upper = dialog.findChild<QLabel*>(QStringLiteral("CompareUpperCaption"))->text();
                    return int(QDialog::Rejected);
                }});
                Action(&window, "Compare")->trigger();
                QCOMPARE(upper, stored[0].LocalMoment().toString(QStringLiteral("dd.MM.yyyy hh:mm")));

                // The selection as CSV with Russian headers, then everything as JSON Lines.
                dialogs->Script(QStringLiteral("DlgExport"), {[](QDialog& dialog) {
                                                                 dialog.findChild<QRadioButton*>(QStringLiteral("RbRussian"))->setChecked(true);
                                                                 dialog.findChild<QRadioButton*>(QStringLiteral("RbSelection"))->setChecked(true);
                                                                 return int(QDialog::Accepted);
                                                             },
                                                             [](QDialog& dialog) {
                                                                 dialog.findChild<QRadioButton*>(QStringLiteral("RbJsonl"))->setChecked(true);
                                                                 return int(QDialog::Accepted);
                                                             }});
                // The second export is suggested in the first one's folder, named for the day.
                QString folder, suggested;
                // The first answer sets the folder that the second dialog is expected to start in.
                // The second reads the folder and the suggested name before putting its own path
                // in their place.
                dialogs->Script(QStringLiteral("DlgExportFile"), {ChooseFile(csv), [&](QDialog& dialog) {
                                    auto& files = static_cast<QFileDialog&>(dialog);
                                    folder = files.directory().absolutePath();
                                    suggested = QFileInfo(files.selectedFiles().value(0)).fileName();
                                    return ChooseFile(jsonl)(dialog);
                                }});
                Action(&window, "Export")->trigger();
                Action(&window, "Export")->trigger();
                QCOMPARE(folder, QFileInfo(csv).absolutePath());
                QCOMPARE(suggested, QStringLiteral("Экспорт %1.jsonl").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
            }();
        });
        QVERIFY(dialogs->messages.isEmpty());

        QFile csvFile(csv);
        QVERIFY(csvFile.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = csvFile.readAll().split('\n');
        // Each line ends with a line feed, so splitting gives one empty piece after the last:
        // three lines make four pieces.
        QCOMPARE(rows.size(), 4); // header, two tests, nothing after the last line end
        // The file begins with the UTF-8 byte order mark, by which spreadsheet programs recognise
        // the encoding of the Russian headers.
        QVERIFY(rows[0].startsWith("\xEF\xBB\xBFНомер теста,Испытуемый,"));
        // The rows follow the list, newest first, so stored[2] comes before stored[0]. The test
        // between them was not selected and is missing.
        QVERIFY(rows[1].startsWith(stored[2].id.toString(QUuid::WithoutBraces).toLatin1() + ",Анна,1990,"));
        QVERIFY(rows[2].startsWith(stored[0].id.toString(QUuid::WithoutBraces).toLatin1() + ",Анна,1990,"));
        QFile jsonFile(jsonl);
        QVERIFY(jsonFile.open(QIODevice::ReadOnly));
        // One line for each test in the register, three of one subject and one of the other,
        // although a single subject was selected in the window.
        QCOMPARE(jsonFile.readAll().count('\n'), 4);
    }

    void theLocationComesFromTheOptionThenTheSetting()
    {
        const QString exe = QStringLiteral("tintoral");
        // The option is accepted both with the path as the next argument and joined to it by an
        // equals sign.
        QCOMPARE(RegisterLocationFor({exe, QStringLiteral("--register"), QStringLiteral("/tmp/a.sqlite")}),
                 QStringLiteral("/tmp/a.sqlite"));
        QCOMPARE(RegisterLocationFor({exe, QStringLiteral("--register=/tmp/b.sqlite")}), QStringLiteral("/tmp/b.sqlite"));
        QSettings().setValue(QStringLiteral("register/location"), QStringLiteral("/tmp/c.sqlite"));
        QCOMPARE(RegisterLocationFor({exe}), QStringLiteral("/tmp/c.sqlite"));
        // Removed so that the default location can be checked next, and so that the setting does
        // not reach the tests that follow.
        QSettings().remove(QStringLiteral("register/location"));
        QCOMPARE(RegisterLocationFor({exe}), Register::DefaultLocation());
    }
};

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true); // settings and default locations of a test only
    // Made before the application and therefore destroyed after it, so the temporary settings are
    // in place for as long as the application lives.
    const TemporarySettings settings; // its own, apart from window tests running beside it
    TintoralApplication app(argc, argv);
    RegisterWindowTest test;
    // The result of the run becomes the exit code, which is zero when no test has failed.
    return QTest::qExec(&test, argc, argv);
}

#include "register_window_test.moc"
