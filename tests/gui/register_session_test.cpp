// The application's register session, offscreen: its signals and the register window's
// lists that follow them, tests stored by another program (tintoral-cli as a process of
// its own) shown without reopening, the details of the selected subject only, the store
// warning at the start of a test, and backup, restore and the daily copies.
#include "gui/common/Application.h"
#include "gui/main/MainWindow.h"
#include "gui/register/AppRegister.h"
#include "gui/register/RegisterWindow.h"
#include "register/RegisterCopies.h"
#include "register/RegisterSession.h"
#include "register/TestListModel.h"
#include "tests/gui/ScriptedDialogs.h"
#include "tests/gui/WindowKit.h"
#include "tests/support/CliTestKit.h"
#include "tests/support/RegisterTestKit.h"

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QAction* Action(QObject* window, const char* name) { return Part<QAction>(window, name); }
QString Details(QObject* window) { return Part<QLabel>(window, "TestDetails")->text(); }

// Runs SQL on the register file through a connection of its own, as another program would.
bool OtherConnection(const QString& path, const QString& sql)
{
    bool ok = false;
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(path);
        ok = other.open() && QSqlQuery(other).exec(sql);
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    return ok;
}

} // namespace

class RegisterSessionTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<ScriptedDialogs> dialogs;

    Register& Reg() { return *AppRegister(); }

    qint64 AddSubject(const QString& name) { return AddRegisterSubject(name); }

    RegisterWindow& OpenWindow()
    {
        Action(&Main(), "actionRegister")->trigger();
        QCoreApplication::processEvents();
        return Main().registerWindow();
    }

private slots:
    void init()
    {
        QVERIFY(OpenFreshRegister(m_dir, &m_path, &dialogs));
    }

    void cleanup()
    {
        CloseFreshRegister(&dialogs);
        AppSession().SetDailyCopies({}, 7);
        AppSession().SetWatchInterval(-1);
    }

    void testsStoredByAnotherProgramShowWithinASecond()
    {
        const qint64 sidorov = AddSubject(QStringLiteral("Сидоров"));
        RegisterWindow& window = OpenWindow();
        QVERIFY(window.SelectSubject(sidorov));
        QCOMPARE(window.Tests()->rowCount(), 0);
        const Register* before = AppSession().Peek();
        QSignalSpy elsewhere(&AppSession(), &RegisterSession::changedElsewhere);

        for (int run = 0; run < 2; ++run) {
            QProcess cli;
            cli.start(QStringLiteral(TINTORAL_CLI), {QStringLiteral("run"), QStringLiteral("--time"), QString::number(100 + run),
                                                     QStringLiteral("--clicks"), FullTestClicks(100 + run),
                                                     QStringLiteral("--store"), QStringLiteral("--subject"),
                                                     QStringLiteral("Сидоров"), QStringLiteral("--register"), m_path});
            QVERIFY(cli.waitForFinished(30000));
            QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
            QElapsedTimer since;
            since.start();
            QTRY_COMPARE_WITH_TIMEOUT(window.Tests()->rowCount(), run + 1, 1000);
            QVERIFY(since.elapsed() < 1000);
        }
        // The same subject kept selected, the same register (not opened again), its card counted.
        QCOMPARE(window.SelectedSubject(), std::optional<qint64>(sidorov));
        QVERIFY(AppSession().Peek() == before);
        QVERIFY2(Part<QLabel>(&window, "SubjectCard")->text().contains(QStringLiteral("2 теста")),
                 qPrintable(Part<QLabel>(&window, "SubjectCard")->text()));
        QVERIFY(elsewhere.count() >= 2);

        // A subject made by another program joins the list, the selection stays.
        QVERIFY(OtherConnection(m_path, QStringLiteral("INSERT INTO subjects (name, name_folded, sex, note, created)"
                                                       " VALUES ('Абрамова', 'абрамова', '', '', '2027-01-01T00:00:00.000Z')")));
        QTRY_VERIFY_WITH_TIMEOUT(window.ListedSubjects().contains(QStringLiteral("Абрамова")), 1000);
        QCOMPARE(window.SelectedSubject(), std::optional<qint64>(sidorov));
        window.reject();
    }

    void theSessionTellsItsOwnChangesAndTheListsFollow()
    {
        const qint64 anna = AddSubject(QStringLiteral("Анна"));
        RegisterSession& session = AppSession();
        session.SetWatchInterval(0); // looked at by hand below
        RegisterWindow& window = OpenWindow();
        QVERIFY(window.SelectSubject(anna));
        QSignalSpy stored(&session, &RegisterSession::testStored);
        QSignalSpy tests(&session, &RegisterSession::testsChanged);
        QSignalSpy replaced(&session, &RegisterSession::replaced);

        // A test finished here is in the open window's list at once.
        window.hide();
        Main().StartTestFor(anna);
        PlayWholeTest();
        QCOMPARE(stored.count(), 1);
        QVERIFY(tests.count() >= 1);
        window.show();
        window.Reload();
        QVERIFY(window.SelectSubject(anna));
        QCOMPARE(window.Tests()->rowCount(), 1);
        QCOMPARE(window.Tests()->RowAt(0).id, stored.first().at(0).value<QUuid>());

        // Deleted in the window: told, and not taken for another program's change.
        QStringList asked;
        dialogs->Script(QStringLiteral("DlgConfirm"), {Reply(true, &asked)});
        Part<QTableView>(&window, "Tests")->selectRow(0);
        Action(&window, "DeleteTest")->trigger();
        QCOMPARE(window.Tests()->rowCount(), 0);
        QVERIFY(!session.CheckForChanges());

        // Another connection's commit is another program's change; the list follows it.
        const StoredTest other = PlayedTest(7, At(2026, 5, 1, 9, 0, 0, 3));
        {
            QString error;
            std::unique_ptr<Register> second = Register::Open(m_path, &error);
            QVERIFY2(second, qPrintable(error));
            StoredTest hers = other;
            hers.subjectId = anna;
            QVERIFY(second->Store(hers));
        }
        QSignalSpy elsewhere(&session, &RegisterSession::changedElsewhere);
        QVERIFY(session.CheckForChanges());
        QCOMPARE(elsewhere.count(), 1);
        QCOMPARE(window.Tests()->rowCount(), 1);
        QVERIFY(!session.CheckForChanges()); // once only

        // Another register: replaced, and the window reads the new one.
        const QString second = m_dir.filePath(QStringLiteral("second.sqlite"));
        OpenAppRegister(second);
        QCOMPARE(replaced.count(), 1);
        QCOMPARE(window.ListedSubjects(), QStringList{RegisterWindow::WithoutSubject});
        QCOMPARE(window.Tests()->rowCount(), 0);
        window.reject();
    }

    void aSubjectWithoutTestsShowsNoOtherSubjectsDetails()
    {
        const qint64 anna = AddSubject(QStringLiteral("Анна"));
        StoredTest hers = PlayedTest(11, At(2027, 1, 1, 22, 7, 0, 3));
        hers.subjectId = anna;
        QVERIFY(Reg().Store(hers));
        RegisterWindow& window = OpenWindow();
        QVERIFY(window.SelectSubject(anna));
        QVERIFY2(Details(&window).startsWith(QStringLiteral("Тест от 01.01.2027 22:07")), qPrintable(Details(&window)));

        // A new subject with "0 тестов": nothing below the list.
        dialogs->Script(QStringLiteral("FrmSubject"), {[](QDialog& dialog) {
                            Part<QLineEdit>(&dialog, "Name")->setText(QStringLiteral("Борис"));
                            dialog.accept();
                            return dialog.result();
                        }});
        Action(&window, "NewSubject")->trigger();
        QCOMPARE(window.SelectedSubjectName(), QStringLiteral("Борис"));
        QCOMPARE(window.Tests()->rowCount(), 0);
        QVERIFY2(Details(&window).isEmpty(), qPrintable(Details(&window)));
        // Back to hers and to "Без имени" (no tests either).
        QVERIFY(window.SelectSubject(anna));
        QVERIFY(!Details(&window).isEmpty());
        QVERIFY(window.SelectSubject(std::nullopt));
        QVERIFY2(Details(&window).isEmpty(), qPrintable(Details(&window)));
        window.reject();
    }

    void aStartWarnsOnceTheRegisterRefusedATest()
    {
        // The file opened soundly, then refuses every new test (as a full disk would).
        QVERIFY(OtherConnection(m_path, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tests"
                                                       " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")));
        QCOMPARE(AppRegisterCannotStore(), QString());
        Action(&Main(), "actionStartTest")->trigger();
        QVERIFY(!dialogs->ran.contains(QStringLiteral("DlgCannotStore")));
        PlayWholeTest();
        QCOMPARE(dialogs->messages.size(), 1); // "Тест не сохранён в картотеке: …"

        // The next start says so before the test, and "Не начинать" keeps it from starting.
        dialogs->Script(QStringLiteral("DlgCannotStore"), {Click(QStringLiteral("DontStart")), Click(QStringLiteral("GoOn"))});
        Action(&Main(), "actionStartTest")->trigger();
        QCOMPARE(dialogs->ran.count(QStringLiteral("DlgCannotStore")), 1);
        QVERIFY(Main().windowTitle() == TintoralTitle()); // idle
        // Once the file takes tests again, the first stored test ends the warning.
        QVERIFY(OtherConnection(m_path, QStringLiteral("DROP TRIGGER refuse")));
        Action(&Main(), "actionStartTest")->trigger();
        QCOMPARE(dialogs->ran.count(QStringLiteral("DlgCannotStore")), 2);
        PlayWholeTest();
        QCOMPARE(AppRegisterCannotStore(), QString());
        QCOMPARE(Reg().CountTests({}).value_or(-1), 1);
    }

    void aStartWarnsOnceTheWindowFoundTheFileDamaged()
    {
        const qint64 anna = AddSubject(QStringLiteral("Анна"));
        StoredTest hers = PlayedTest(3, At(2026, 1, 1, 10, 0, 0, 3));
        hers.subjectId = anna;
        QVERIFY(Reg().Store(hers));
        // The index of a subject's tests made to point at another table's pages: the file opens,
        // and reading her tests meets the damage.
        int schema = 0;
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damager"));
            other.setDatabaseName(m_path);
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("PRAGMA schema_version")) && q.next());
            schema = q.value(0).toInt();
            QVERIFY(q.exec(QStringLiteral("PRAGMA writable_schema = ON")));
            QVERIFY(q.exec(QStringLiteral("UPDATE sqlite_master SET rootpage = (SELECT rootpage FROM sqlite_master WHERE name = 'subjects')"
                                          " WHERE name = 'tests_by_subject_moment_id'")));
            QVERIFY(q.exec(QStringLiteral("PRAGMA schema_version = %1").arg(schema + 1)));
            q.finish();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("damager"));
        QCOMPARE(AppRegisterCannotStore(), QString());

        RegisterWindow& window = OpenWindow();
        QVERIFY(window.SelectSubject(anna));
        QLabel* problem = Part<QLabel>(&window, "Problem");
        QVERIFY2(problem->isVisibleTo(&window) && problem->text().contains(QStringLiteral("повреждён")), qPrintable(problem->text()));
        window.reject();
        dialogs->Script(QStringLiteral("DlgCannotStore"), {Click(QStringLiteral("DontStart"))});
        Action(&Main(), "actionStartTest")->trigger();
        QCOMPARE(dialogs->ran.count(QStringLiteral("DlgCannotStore")), 1);
    }

    void aCopyIsRestoredOnlyWhenSoundAndTheRegisterIsKeptAside_data()
    {
        // What the copy is made of: bytes of its own, or a copy of the register (`fromRegister`)
        // or a new SQLite file, then SQL run on it, then `damage` bytes written over its second page.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("fromRegister");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QByteArray>("damage");
        QTest::addColumn<QString>("said");
        QTest::newRow("damaged page") << QByteArray() << true << QString() << QByteArray(4096, 'x')
                                      << QStringLiteral("повреждён");
        QTest::newRow("text") << QByteArray("не картотека\n") << false << QString() << QByteArray()
                              << QStringLiteral("не является картотекой");
        QTest::newRow("another database") << QByteArray() << false << QStringLiteral("CREATE TABLE notes (x)") << QByteArray()
                                          << QStringLiteral("не является картотекой");
        QTest::newRow("newer program") << QByteArray() << true << QStringLiteral("PRAGMA user_version = 99") << QByteArray()
                                       << QStringLiteral("более нов");
    }

    void aCopyIsRestoredOnlyWhenSoundAndTheRegisterIsKeptAside()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fromRegister);
        QFETCH(QString, sql);
        QFETCH(QByteArray, damage);
        QFETCH(QString, said);
        AddSubject(QStringLiteral("Анна"));
        QVERIFY(Reg().Store(PlayedTest(1, At(2026, 1, 1, 10, 0, 0, 3))));
        const QString bad = m_dir.filePath(QStringLiteral("bad-%1.sqlite").arg(QTest::currentDataTag()));
        if (!bytes.isEmpty()) {
            QFile f(bad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        if (fromRegister)
            QVERIFY(Reg().SaveCopy(bad));
        if (!sql.isEmpty())
            QVERIFY(OtherConnection(bad, sql));
        if (!damage.isEmpty()) { // no connection of this process has the copy open
            QFile f(bad);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(4096));
            f.write(damage);
        }
        QFile badFile(bad);
        QVERIFY(badFile.open(QIODevice::ReadOnly));
        const QByteArray badBytes = badFile.readAll();
        badFile.close();

        RegisterWindow& window = OpenWindow();
        dialogs->Script(QStringLiteral("DlgRestoreCopy"), {ChooseFile(bad)});
        Action(&window, "RestoreCopy")->trigger();
        QCOMPARE(dialogs->messages.size(), 1);
        const QString text = dialogs->messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("Копия не восстановлена")) && text.contains(said)
                     && text.contains(QDir::toNativeSeparators(bad)),
                 qPrintable(text));
        QVERIFY(!dialogs->ran.contains(QStringLiteral("DlgConfirm"))); // refused before any question
        QCOMPARE(Reg().CountTests({}).value_or(-1), 1);
        QVERIFY(badFile.open(QIODevice::ReadOnly));
        QCOMPARE(badFile.readAll(), badBytes); // only read
        QCOMPARE(QDir(m_dir.path()).entryList({QFileInfo(m_path).completeBaseName() + QStringLiteral(" *")}), QStringList());
        window.reject();
    }

    void aRestoredCopyReachesEveryConnectionAndNothingIsLost()
    {
        const qint64 anna = AddSubject(QStringLiteral("Анна"));
        for (int k = 0; k < 2; ++k) {
            StoredTest t = PlayedTest(20 + k, At(2026, 2, 1 + k, 10, 0, 0, 3));
            t.subjectId = anna;
            QVERIFY(Reg().Store(t));
        }
        RegisterWindow& window = OpenWindow();
        const QString copy = m_dir.filePath(QStringLiteral("backup.sqlite"));
        dialogs->Script(QStringLiteral("DlgSaveCopy"), {ChooseFile(copy)});
        Action(&window, "SaveCopy")->trigger();
        QVERIFY2(window.StatusText().startsWith(QStringLiteral("Резервная копия картотеки сохранена")),
                 qPrintable(window.StatusText()));
        // After the copy: a third test, and another program that keeps the file open.
        StoredTest later = PlayedTest(30, At(2026, 3, 1, 10, 0, 0, 3));
        later.subjectId = anna;
        QVERIFY(Reg().Store(later));
        QString error;
        std::unique_ptr<Register> other = Register::Open(m_path, &error);
        QVERIFY2(other, qPrintable(error));
        QCOMPARE(other->CountTests({}).value_or(-1), 3);
        QFile copyFile(copy);
        QVERIFY(copyFile.open(QIODevice::ReadOnly));
        const QByteArray copyBytes = copyFile.readAll();
        copyFile.close();

        QSignalSpy replaced(&AppSession(), &RegisterSession::replaced);
        QStringList asked;
        dialogs->Script(QStringLiteral("DlgRestoreCopy"), {ChooseFile(copy)});
        dialogs->Script(QStringLiteral("DlgConfirm"), {Reply(false, &asked), [&](QDialog& dialog) {
                            dialog.adjustSize();
                            Shot(&dialog, "register-restore-question");
                            return Reply(true, &asked)(dialog);
                        }});
        // The menu with the backup, the restore and the move to a server.
        QMenu* menu = Part<QMenuBar>(&window, "MainMenu")->actions().first()->menu();
        menu->popup(window.mapToGlobal(QPoint(10, 30)));
        Shot(menu, "register-menu");
        menu->hide();
        Action(&window, "RestoreCopy")->trigger(); // "Нет": nothing happens
        QCOMPARE(Reg().CountTests({}).value_or(-1), 3);
        dialogs->Script(QStringLiteral("DlgRestoreCopy"), {ChooseFile(copy)});
        Action(&window, "RestoreCopy")->trigger();
        QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->messages.value(0).text));
        QVERIFY2(asked.value(0).contains(QStringLiteral("2 теста, испытуемых: 1")), qPrintable(asked.value(0)));
        QCOMPARE(replaced.count(), 1);

        // The session's register, the window and the other program all see the copy.
        QCOMPARE(Reg().CountTests({}).value_or(-1), 2);
        QVERIFY(window.SelectSubject(anna));
        QCOMPARE(window.Tests()->rowCount(), 2);
        QCOMPARE(other->CountTests({}).value_or(-1), 2);
        QVERIFY2(other->Store(PlayedTest(40, At(2026, 4, 1, 10, 0, 0, 3))), qPrintable(other->LastError()));
        other.reset();
        QCOMPARE(Reg().CountTests({}).value_or(-1), 3);

        // The register as it was is kept aside, whole; the copy is as it was.
        const QStringList aside = QDir(m_dir.path()).entryList({QFileInfo(m_path).completeBaseName() + QStringLiteral(" *.sqlite")});
        QCOMPARE(aside.size(), 1);
        QVERIFY2(window.StatusText().contains(aside[0]), qPrintable(window.StatusText()));
        const CopyCheck kept = CheckRegisterCopy(m_dir.filePath(aside[0]));
        QVERIFY2(kept.ok, qPrintable(kept.reason));
        QCOMPARE(kept.tests, 3);
        QVERIFY(copyFile.open(QIODevice::ReadOnly));
        QCOMPARE(copyFile.readAll(), copyBytes);
        QString integrity;
        {
            QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            check.setDatabaseName(m_path);
            QVERIFY(check.open());
            QSqlQuery q(check);
            QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
            integrity = q.value(0).toString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        QCOMPARE(integrity, QStringLiteral("ok"));
        window.reject();
    }

    void aDailyCopyIsMadeInTheBackgroundAndTheNewestKept()
    {
        QVERIFY(Reg().Store(PlayedTest(50, At(2026, 5, 1, 10, 0, 0, 3))));
        const QString folder = m_dir.filePath(QStringLiteral("copies"));
        QVERIFY(QDir().mkpath(folder));
        // Older copies, some beyond the three kept, and a file of the user's own that stays.
        for (const char* day : {"2026-12-01", "2026-12-20", "2026-12-24", "2026-12-30"})
            QVERIFY(Reg().SaveCopy(QDir(folder).filePath(QStringLiteral("register-%1.sqlite").arg(QLatin1String(day)))));
        QFile own(QDir(folder).filePath(QStringLiteral("register-мой.sqlite")));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.close();

        RegisterSession& session = AppSession();
        QSignalSpy done(&session, &RegisterSession::dailyCopyDone);
        session.SetDailyCopies(folder, 3);
        session.WaitForDailyCopy();
        QTRY_COMPARE(done.count(), 1);
        const QString today = QDir(folder).filePath(QStringLiteral("register-%1.sqlite").arg(QDate::currentDate().toString(Qt::ISODate)));
        QCOMPARE(done.first().at(0).toString(), today);
        QCOMPARE(done.first().at(1).toString(), QString());
        const CopyCheck check = CheckRegisterCopy(today);
        QVERIFY2(check.ok, qPrintable(check.reason));
        QCOMPARE(check.tests, 1);
        QCOMPARE(QFileInfo(today).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        QCOMPARE(DailyCopies(folder), (QStringList{today, QDir(folder).filePath(QStringLiteral("register-2026-12-30.sqlite")),
                                                   QDir(folder).filePath(QStringLiteral("register-2026-12-24.sqlite"))}));
        QVERIFY(own.exists());

        // Opened again the same day: no second copy.
        OpenAppRegister(m_path);
        session.WaitForDailyCopy();
        QCOMPARE(done.count(), 2);
        QCOMPARE(done.last().at(0).toString(), QString());
        QCOMPARE(DailyCopies(folder).size(), 3);

        // A folder that cannot be made: the window's status line says so.
        session.SetDailyCopies(own.fileName() + QStringLiteral("/copies"), 3);
        OpenAppRegister(m_path);
        session.WaitForDailyCopy();
        QVERIFY(!done.last().at(1).toString().isEmpty());
        RegisterWindow& window = OpenWindow();
        QVERIFY2(window.StatusText().startsWith(QStringLiteral("Ежедневная копия картотеки не сделана")),
                 qPrintable(window.StatusText()));
        window.reject();
    }
};

int main(int argc, char** argv)
{
    QStandardPaths::setTestModeEnabled(true); // settings and default locations of a test only
    const TemporarySettings settings; // its own, apart from window tests running beside it
    TintoralApplication app(argc, argv);
    RegisterSessionTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "register_session_test.moc"
