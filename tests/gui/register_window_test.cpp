// The register in the application, offscreen: every finished test stored before its report
// shows, register faults told once without costing the report, and the register window
// over a real SQLite register, driven through the dialog seams.
#include "app/Application.h"
#include "app/Seams.h"
#include "app/Startup.h"
#include "cards/CardPane.h"
#include "cards/HeadlessHost.h"
#include "register/AppRegister.h"
#include "register/Register.h"
#include "register/RegisterWindow.h"
#include "register/SubjectDialog.h"
#include "register/TestListModel.h"
#include "report/Diag.h"
#include "report/ReportFile.h"
#include "report/Result.h"

#include "ui_RegisterWindow.h"
#include "ui_SubjectDialog.h"

#include <QComboBox>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void ClickSlot(int slot)
{
    QVERIFY(FrmCard->FCards[slot]->isVisible());
    QTest::mouseClick(FrmCard->FCards[slot], Qt::LeftButton, {}, QPoint(5, 5));
}

// A whole test clicked card by card: the eight colours by a fixed preference (no
// contradiction), the left card in every other pair.
void PlayWholeTest()
{
    const QList<int> preference = {3, 4, 2, 1, 5, 0, 6, 7};
    for (int slot : {1, 3, 0, 2})
        ClickSlot(slot);
    for (int n = 0; n < 28; ++n) {
        const TPairItem& pair = FrmCard->Session.TestResults.Pairs[FrmCard->Session.TestResults.PairPos];
        const int winner = preference.indexOf(pair.first) < preference.indexOf(pair.second) ? pair.first : pair.second;
        ClickSlot(FrmCard->FCards[0]->brushColor() == EightColors[winner] ? 0 : 1);
    }
    while (FrmCard->FCards[0]->isVisible() && FrmCard->FStep < 57)
        ClickSlot(0);
}

// A stored test made without a window: the headless host plays the left card throughout
// and keeps the session as answered, as the main window does.
class StoringHost : public HeadlessHost {
public:
    StoredTest stored;
    void ComposeReport() override
    {
        const TestSession answered = Session;
        HeadlessHost::ComposeReport();
        stored = MakeStoredTest(answered, report, moment, locale);
    }
};

StoredTest HeadlessTest(const QDateTime& moment, std::optional<qint64> subjectId, std::uint32_t seed)
{
    StoringHost host;
    host.seconds = seed;
    host.moment = moment;
    StartTest(host);
    while (host.state == HeadlessHost::State::Running)
        host.Click(host.VisibleCount() == 2 ? int(seed++ % 2) : [&] {
            for (int k = 0; k < 5; ++k)
                if (host.visible[k])
                    return k;
            return 0;
        }());
    host.stored.subjectId = subjectId;
    return host.stored;
}

// Types the text one character at a time, as a person does (QTest's key clicks take Latin-1 only).
void Type(QLineEdit* edit, const QString& text)
{
    for (QChar c : text)
        edit->insert(QString(c));
}

QList<QString> ListedSubjects() { return FrmRegister->ListedSubjects(); }

// Opens the register window from the main window's menu and runs `visit` while it is open.
int VisitRegister(std::function<int(TFrmRegister&)> visit)
{
    seams::Get().dialogRuns.append([visit](QDialog& dialog) {
        auto& window = static_cast<TFrmRegister&>(dialog);
        window.show();
        QCoreApplication::processEvents();
        return visit(window);
    });
    FrmCard->NRegister->trigger();
    return 0;
}

// With TINTORAL_SCREENSHOTS set to a folder, the test leaves a picture of the window there
// (run it under xvfb-run to have it drawn by a real X server).
void Shot(QWidget* window, const char* name)
{
    const QByteArray folder = qgetenv("TINTORAL_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QCoreApplication::processEvents();
    window->grab().save(QString::fromLocal8Bit(folder) + u'/' + QLatin1String(name) + QStringLiteral(".png"));
}

int SelectTest(TFrmRegister& window, int row)
{
    window.ui->Tests->selectRow(row);
    return row;
}

} // namespace

class RegisterWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

    Register& Reg() { return *AppRegister(); }

    qint64 Count(std::optional<qint64> subject, bool without = false)
    {
        TestFilter filter;
        filter.subjectId = subject;
        filter.withoutSubject = without;
        return Reg().CountTests(filter).value_or(-1);
    }

    qint64 AddSubject(const QString& name, std::optional<int> year = {})
    {
        Subject s;
        s.name = name;
        s.birthYear = year;
        if (!Reg().AddSubject(s))
            qWarning("%s", qPrintable(Reg().LastError()));
        return s.id;
    }

private slots:
    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("register-%1.sqlite").arg(QRandomGenerator::global()->generate()));
        OpenAppRegister(m_path);
        QVERIFY2(AppRegister(), qPrintable(AppRegisterProblem()));
        seams::Get() = seams::Queues{};
        seams::Get().active = true;
        CreateWindows();
        FrmCard->SetClock([] { return 1294218423u; });
        FrmCard->show();
        QVERIFY(QTest::qWaitForWindowExposed(FrmCard));
    }

    void cleanup()
    {
        DestroyWindows();
        CloseAppRegister();
    }

    void aFinishedTestIsStoredBeforeItsReportShows()
    {
        QList<QByteArray> shown;
        qint64 storedWhenShown = -1;
        seams::Get().resultVisits.append([&] {
            shown = FrmRes->ReportLines();
            storedWhenShown = Count({}, true);
        });
        QVERIFY(FrmCard->NRegister->isVisible());
        FrmCard->N2->trigger();
        QVERIFY(!FrmCard->NRegister->isVisible()); // hidden during a test, like "Начать"
        PlayWholeTest();
        QVERIFY(seams::Get().resultVisits.isEmpty());
        QVERIFY(FrmCard->NRegister->isVisible());
        QCOMPARE(storedWhenShown, 1);
        QVERIFY(seams::Get().messages.isEmpty());

        std::optional<StoredTest> stored;
        Reg().ForEachTest({}, [&](const StoredTest& t) { stored = t; return false; });
        QVERIFY(stored);
        QVERIFY(!stored->subjectId);
        QCOMPARE(stored->reportLines, shown);
        QVERIFY(qAbs(stored->moment.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        QCOMPARE(stored->ranking[0].colour, 3);
        // The record is the answers given: replayed through the core it composes the same report.
        HeadlessHost replay;
        replay.moment = stored->LocalMoment();
        QCOMPARE(ReplayRecord(replay, stored->record), QString());
        QCOMPARE(replay.report.Lines(), shown);
    }

    void aStoreFailureIsShownOnceAndTheReportStillShowsAndSaves()
    {
        // The database refuses every new test, as a full disk would.
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("refuser"));
            other.setDatabaseName(m_path);
            QVERIFY(other.open());
            QVERIFY(QSqlQuery(other).exec(QStringLiteral(
                "CREATE TRIGGER refuse BEFORE INSERT ON tests BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("refuser"));

        QList<QByteArray> shown;
        const QString file = m_dir.filePath(QStringLiteral("kept.TXT"));
        seams::Get().resultVisits.append([&] {
            shown = FrmRes->ReportLines();
            QCOMPARE(seams::Get().messages.size(), 1); // told before the report shows
            seams::Get().saveFileNames = {file};
            FrmRes->N2->trigger();
        });
        FrmCard->N2->trigger();
        PlayWholeTest();
        QVERIFY(shown.size() > 60);
        QCOMPARE(seams::Get().messages.size(), 1);
        QCOMPARE(seams::Get().messages[0].title, TintoralTitle());
        QVERIFY2(seams::Get().messages[0].text.startsWith(QStringLiteral("Тест не сохранён в картотеке: ")),
                 qPrintable(seams::Get().messages[0].text));
        QVERIFY2(seams::Get().messages[0].text.contains(QStringLiteral("database or disk is full")),
                 qPrintable(seams::Get().messages[0].text));
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), ReportFileBytes(shown));
        QCOMPARE(Count({}, true), 0);
    }

    void aRegisterThatCannotBeOpenedIsToldOnceAndTheWindowShowsWhy()
    {
        DestroyWindows();
        const QString damaged = m_dir.filePath(QStringLiteral("damaged.sqlite"));
        QByteArray garbage(64 * 1024, 'x');
        garbage.replace(0, 16, "SQLite format 3");
        garbage[15] = '\0';
        {
            QFile f(damaged);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(garbage);
        }
        OpenAppRegister(damaged);
        QVERIFY(!AppRegister());
        const QString reason = AppRegisterProblem();
        QVERIFY(!reason.isEmpty());
        QVERIFY2(!reason.contains(u'\n'), qPrintable(reason));
        CreateWindows();
        FrmCard->show();

        int reports = 0;
        seams::Get().resultVisits = {[&] { ++reports; }, [&] { ++reports; }};
        for (int test = 0; test < 2; ++test) {
            FrmCard->N2->trigger();
            PlayWholeTest();
        }
        QCOMPARE(reports, 2);
        QCOMPARE(seams::Get().messages.size(), 1); // the first test tells it, the second does not
        QVERIFY(seams::Get().messages[0].text.contains(reason));

        VisitRegister([&](TFrmRegister& window) {
            [&] {
                QVERIFY(window.ui->Problem->isVisible());
                QCOMPARE(window.ui->Problem->text(), QStringLiteral("Картотека недоступна: ") + reason);
                QVERIFY(!window.ui->Contents->isEnabled());
                for (QAction* action : {window.ui->NewSubject, window.ui->EditSubject, window.ui->DeleteSubject,
                                        window.ui->StartTest, window.ui->OpenTest, window.ui->AssignTest,
                                        window.ui->DeleteTest, window.ui->SaveCopy})
                    QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));
            }();
            return int(QDialog::Rejected);
        });
        QFile f(damaged);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), garbage); // never touched
    }

    void theWindowListsSubjectsAndFiltersAsOneTypes()
    {
        const qint64 ivanov = AddSubject(QStringLiteral("Иванов Иван"), 1980);
        const qint64 ivanova = AddSubject(QStringLiteral("иванова мария"));
        const qint64 yolkin = AddSubject(QStringLiteral("Ёлкин"));
        AddSubject(QStringLiteral("Петров"));
        const QDateTime base(QDate(2025, 3, 10), QTime(9, 30), Qt::OffsetFromUTC, 3 * 3600);
        for (int k = 0; k < 3; ++k)
            QVERIFY(Reg().Store(HeadlessTest(base.addDays(k), ivanov, 100 + k)));
        QVERIFY(Reg().Store(HeadlessTest(base.addDays(-5), ivanova, 7)));
        QVERIFY(Reg().Store(HeadlessTest(base.addDays(-9), std::nullopt, 9)));
        Q_UNUSED(yolkin);

        VisitRegister([&](TFrmRegister& window) {
            [&] {
                // The newest test's subject comes into view.
                QCOMPARE(ListedSubjects(), (QList<QString>{QStringLiteral("Без имени"), QStringLiteral("Ёлкин"),
                                                           QStringLiteral("Иванов Иван"), QStringLiteral("иванова мария"),
                                                           QStringLiteral("Петров")}));
                QCOMPARE(window.SelectedSubject(), std::optional<qint64>(ivanov));
                QVERIFY(window.ui->SubjectCard->text().contains(QStringLiteral("1980 г. р.")));
                QVERIFY(window.ui->SubjectCard->text().contains(QStringLiteral("3 теста")));
                TestListModel* tests = window.Tests();
                QCOMPARE(tests->rowCount(), 3);
                QCOMPARE(tests->index(0, TestListModel::MomentColumn).data().toString(), QStringLiteral("12.03.2025  09:30"));
                QCOMPARE(tests->index(2, TestListModel::MomentColumn).data().toString(), QStringLiteral("10.03.2025  09:30"));
                const QList<int> ranking = tests->index(0, TestListModel::RankingColumn).data(TestListModel::RankingRole).value<QList<int>>();
                QCOMPARE(ranking.size(), 8);
                Shot(&window, "register");

                Type(window.ui->Search, QStringLiteral("ИВАН"));
                QCOMPARE(ListedSubjects(), (QList<QString>{QStringLiteral("Иванов Иван"), QStringLiteral("иванова мария")}));
                window.SelectSubjectRow(1);
                QCOMPARE(window.Tests()->rowCount(), 1);
                window.ui->Search->selectAll();
                Type(window.ui->Search, QStringLiteral("ёлк"));
                QCOMPARE(ListedSubjects(), (QList<QString>{QStringLiteral("Ёлкин")}));
                QCOMPARE(window.Tests()->rowCount(), 0);
                QVERIFY(!window.ui->OpenTest->isEnabled());
                window.ui->Search->clear();
                QCOMPARE(ListedSubjects().size(), 5);
                QVERIFY(window.SelectSubject(std::nullopt));
                QCOMPARE(window.Tests()->rowCount(), 1);
                QVERIFY(!window.ui->StartTest->isEnabled()); // no one to start a test for
                Type(window.ui->Search, QStringLiteral("без"));
                QCOMPARE(ListedSubjects(), (QList<QString>{QStringLiteral("Без имени")}));
            }();
            return int(QDialog::Rejected);
        });
    }

    void aTestStartedForASubjectIsStoredUnderThem()
    {
        const qint64 petrov = AddSubject(QStringLiteral("Петров"));
        AddSubject(QStringLiteral("Андреева"));
        VisitRegister([&](TFrmRegister& window) {
            window.SelectSubject(petrov);
            window.ui->StartTest->trigger();
            return window.result();
        });
        QCOMPARE(FrmCard->windowTitle(), SectionCaption(TintoralTitle(), 1)); // runs as after F2
        PlayWholeTest();
        QCOMPARE(Count(petrov), 1);
        QCOMPARE(Count({}, true), 0);
        // The next test started with F2 belongs to no one.
        FrmCard->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FrmCard));
        QTest::keyClick(FrmCard, Qt::Key_F2);
        QCOMPARE(FrmCard->windowTitle(), SectionCaption(TintoralTitle(), 1));
        PlayWholeTest();
        QCOMPARE(Count(petrov), 1);
        QCOMPARE(Count({}, true), 1);
    }

    void aStoredTestOpensWithTheReportAsItWasShown()
    {
        QList<QByteArray> first, reopened;
        QString reopenedText;
        seams::Get().resultVisits = {[&] { first = FrmRes->ReportLines(); },
                                     [&] {
                                         reopened = FrmRes->ReportLines();
                                         reopenedText = FrmRes->Txt->toPlainText();
                                     }};
        FrmCard->N2->trigger();
        PlayWholeTest();
        QVERIFY(first.size() > 60);
        FrmRes->LoadReport({"something else"});
        VisitRegister([&](TFrmRegister& window) {
            [&] {
                QVERIFY(window.IsWithoutSubjectSelected());
                QCOMPARE(window.Tests()->rowCount(), 1);
                SelectTest(window, 0);
                QVERIFY(window.ui->OpenTest->isEnabled());
                window.ui->Tests->setFocus();
                QTest::keyClick(window.ui->Tests, Qt::Key_Return);
            }();
            return int(QDialog::Rejected);
        });
        QCOMPARE(reopened, first);
        QStringList lines;
        for (const QByteArray& line : first)
            lines.append(FromCp1251(line));
        QCOMPARE(reopenedText, lines.join(u'\n'));
    }

    void deletingAsksNamingWhatGoes()
    {
        const qint64 petrov = AddSubject(QStringLiteral("Петров"));
        const QDateTime moment(QDate(2025, 5, 4), QTime(14, 5), Qt::OffsetFromUTC, 3 * 3600);
        QVERIFY(Reg().Store(HeadlessTest(moment, petrov, 1)));
        QVERIFY(Reg().Store(HeadlessTest(moment.addDays(1), petrov, 2)));
        QVERIFY(Reg().Store(HeadlessTest(moment.addDays(2), std::nullopt, 3)));

        seams::Get().confirmations = {false, true, false, true};
        VisitRegister([&](TFrmRegister& window) {
            [&] {
                QVERIFY(window.SelectSubject(petrov));
                SelectTest(window, 1);
                window.ui->DeleteTest->trigger(); // no
                QCOMPARE(Count(petrov), 2);
                window.ui->DeleteTest->trigger(); // yes
                QCOMPARE(Count(petrov), 1);
                QCOMPARE(window.Tests()->rowCount(), 1);
                QVERIFY(Reg().Store(HeadlessTest(moment.addDays(3), petrov, 4)));
                window.Reload();
                QVERIFY(window.SelectSubject(petrov));
                window.ui->DeleteSubject->trigger(); // no
                QCOMPARE(Count(petrov), 2);
                window.ui->DeleteSubject->trigger(); // yes
                QVERIFY(!Reg().FindSubject(petrov));
                QCOMPARE(Count(petrov), 0);
                QCOMPARE(Count({}, true), 1); // the test of no one stays
                QCOMPARE(ListedSubjects(), QList<QString>{QStringLiteral("Без имени")});
            }();
            return int(QDialog::Rejected);
        });
        const QList<seams::ShownMessage>& asked = seams::Get().messages;
        QCOMPARE(asked.size(), 4);
        QCOMPARE(asked[0].text, QStringLiteral("Удалить тест от 04.05.2025 14:05 (Петров)?"));
        QCOMPARE(asked[1].text, asked[0].text);
        QCOMPARE(asked[2].text, QStringLiteral("Удалить испытуемого «Петров» и его 2 теста?"));
    }

    void subjectsAreAddedEditedAndGivenTheirTests()
    {
        QVERIFY(Reg().Store(HeadlessTest(QDateTime::currentDateTime(), std::nullopt, 5)));
        const QString copy = m_dir.filePath(QStringLiteral("copy.sqlite"));
        seams::Get().saveFileNames = {copy};
        VisitRegister([&](TFrmRegister& window) {
            [&] {
                // New subject: the dialog as a person fills it.
                seams::Get().dialogRuns.append([](QDialog& dialog) {
                    auto& form = static_cast<TFrmSubject&>(dialog);
                    [&] { QVERIFY(!form.ui->Buttons->button(QDialogButtonBox::Ok)->isEnabled()); }();
                    Type(form.ui->Name, QStringLiteral("Сидорова Анна"));
                    form.ui->BirthYear->setValue(1990);
                    form.ui->Sex->setCurrentIndex(2);
                    form.ui->Note->setPlainText(QStringLiteral("после сборов; «тест» 'a' OR 1=1 --"));
                    form.ui->Buttons->button(QDialogButtonBox::Ok)->click();
                    return form.result();
                });
                window.ui->NewSubject->trigger();
                const std::optional<Subject> added = Reg().FindSubjectByName(QStringLiteral("СИДОРОВА АННА"));
                QVERIFY(added);
                QCOMPARE(added->birthYear, std::optional<int>(1990));
                QCOMPARE(added->sex, QStringLiteral("ж"));
                QCOMPARE(added->note, QStringLiteral("после сборов; «тест» 'a' OR 1=1 --"));
                QCOMPARE(window.SelectedSubject(), std::optional<qint64>(added->id));

                // Edit: the year is taken away again.
                seams::Get().dialogRuns.append([](QDialog& dialog) {
                    auto& form = static_cast<TFrmSubject&>(dialog);
                    [&] { QCOMPARE(form.ui->Name->text(), QStringLiteral("Сидорова Анна")); }();
                    form.ui->BirthYear->setValue(form.ui->BirthYear->minimum());
                    return int(QDialog::Accepted);
                });
                window.ui->EditSubject->trigger();
                QCOMPARE(Reg().FindSubject(added->id)->birthYear, std::nullopt);

                // The test of no one is given to her.
                QVERIFY(window.SelectSubject(std::nullopt));
                SelectTest(window, 0);
                seams::Get().dialogRuns.append([](QDialog& dialog) {
                    auto& choose = static_cast<QInputDialog&>(dialog);
                    [&] { QCOMPARE(choose.objectName(), QStringLiteral("DlgAssign")); }();
                    choose.setTextValue(QStringLiteral("Сидорова Анна"));
                    return int(QDialog::Accepted);
                });
                window.ui->AssignTest->trigger();
                QCOMPARE(window.Tests()->rowCount(), 0);
                QCOMPARE(Count(added->id), 1);

                window.ui->SaveCopy->trigger();
            }();
            return int(QDialog::Rejected);
        });
        QVERIFY(seams::Get().messages.isEmpty());
        QString error;
        const std::unique_ptr<Register> copied = Register::Open(copy, &error);
        QVERIFY2(copied, qPrintable(error));
        QCOMPARE(copied->CountTests({}), std::optional<qint64>(1));
        QCOMPARE(copied->Subjects()->size(), 1);
    }

    void theLocationComesFromTheOptionThenTheSetting()
    {
        const QString exe = QStringLiteral("tintoral");
        QCOMPARE(RegisterLocationFor({exe, QStringLiteral("--register"), QStringLiteral("/tmp/a.sqlite")}),
                 QStringLiteral("/tmp/a.sqlite"));
        QCOMPARE(RegisterLocationFor({exe, QStringLiteral("--register=/tmp/b.sqlite")}), QStringLiteral("/tmp/b.sqlite"));
        QSettings().setValue(QStringLiteral("register/location"), QStringLiteral("/tmp/c.sqlite"));
        QCOMPARE(RegisterLocationFor({exe}), QStringLiteral("/tmp/c.sqlite"));
        QSettings().remove(QStringLiteral("register/location"));
        QCOMPARE(RegisterLocationFor({exe}), Register::DefaultLocation());
    }
};

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true); // settings and default locations of a test only
    TintoralApplication app(argc, argv);
    RegisterWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "register_window_test.moc"
