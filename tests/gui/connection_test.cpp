// The shared register in the application: the connection dialog's check and its setting,
// and the register window's line about the outbox with "Отправить сейчас". Runs against
// the throwaway PostgreSQL cluster (see tests/support/PgTestServer.h); skipped without one.
#include "gui/register/AppRegister.h"
#include "gui/register/ConnectionDialog.h"
#include "gui/register/OutboxBar.h"
#include "gui/register/RegisterWindow.h"
#include "gui/report/ReportWindow.h"
#include "register/SharedRegister.h"
#include "register/TestListModel.h"
#include "tests/gui/ScriptedDialogs.h"
#include "tests/gui/WindowKit.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/RegisterTestKit.h"

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class ConnectionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QString why;
        if (!PgTestServer::Get(&why)) {
            QVERIFY2(why.isEmpty(), qPrintable(why));
            QSKIP("no PostgreSQL server for the tests (TINTORAL_TEST_PG_CLUSTER)");
        }
        // The settings and the local file of this test only.
        QVERIFY(home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
        QCoreApplication::setOrganizationName(QStringLiteral("tintoral-test"));
        QCoreApplication::setApplicationName(QStringLiteral("connection-test"));
    }

    // "Проверить" tells the server's version, or the exact reason; the dialog stays usable.
    void CheckTellsVersionOrReason()
    {
        ConnectionDialog dialog;
        QSignalSpy checked(&dialog, &ConnectionDialog::checked);
        dialog.SetLocation(PgTestServer::Get(nullptr)->Address().ToString());
        QVERIFY(dialog.findChild<QRadioButton*>(QStringLiteral("RadioServer"))->isChecked());
        dialog.findChild<QPushButton*>(QStringLiteral("BtnCheck"))->click();
        QVERIFY(checked.wait(6000));
        QVERIFY2(checked.last().at(0).toString().startsWith(QStringLiteral("Подключено: PostgreSQL ")),
                 qPrintable(checked.last().at(0).toString()));

        PgAddress closed = PgTestServer::Get(nullptr)->Address();
        closed.port = 1;
        dialog.findChild<QLineEdit*>(QStringLiteral("EditAddress"))->setText(closed.ToString());
        dialog.findChild<QPushButton*>(QStringLiteral("BtnCheck"))->click();
        QVERIFY(checked.wait(6000));
        const QString text = dialog.findChild<QLabel*>(QStringLiteral("CheckResult"))->text();
        // In Russian, naming the server, with what to do; no driver's English.
        QVERIFY2(text.startsWith(QStringLiteral("Не удалось подключиться: сервер картотеки ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("%1:1 не принимает подключения").arg(closed.host))
                     && text.contains(QStringLiteral("проверьте адрес и порт")),
                 qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("listening")), qPrintable(text));

        // OK on that address asks first, "Нет" by default; "Нет" keeps the dialog open.
        ScriptedDialogs dialogs;
        QStringList asked;
        dialogs.Script(QStringLiteral("DlgConfirmFailedCheck"), {[&](QDialog& box) {
                           auto& question = static_cast<QMessageBox&>(box);
                           asked.append(question.text());
                           [&] { QCOMPARE(question.defaultButton(), question.button(QMessageBox::No)); }();
                           question.button(QMessageBox::No)->click();
                           return question.result();
                       }});
        dialog.setResult(QDialog::Rejected);
        dialog.accept();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(QSettings().value(QStringLiteral("register/location")).toString() != closed.ToString());
    }

    // An address with a password never reaches the settings; a good one does.
    void OnlyAnAddressWithoutPasswordIsSaved()
    {
        ConnectionDialog dialog;
        dialog.SetLocation(QStringLiteral("postgresql://anna:s3cret@127.0.0.1/db"));
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!QSettings().value(QStringLiteral("register/location")).toString().contains(QStringLiteral("s3cret")));

        const QString address = PgTestServer::Get(nullptr)->Address().ToString();
        dialog.SetLocation(address);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(QSettings().value(QStringLiteral("register/location")).toString(), address);
        QVERIFY(AppRegisterIsServer());
        CloseAppRegister();
    }

    // The register window counts the tests waiting for the server and sends them on request.
    void WindowShowsTheOutboxAndSendsIt()
    {
        QString error;
        std::optional<PgAddress> database = PgTestServer::Get(nullptr)->CreateDatabase(&error);
        QVERIFY2(database, qPrintable(error));
        {
            std::unique_ptr<Register> local = Register::Open(Register::DefaultLocation(), &error);
            QVERIFY2(local, qPrintable(error));
            for (int i = 0; i < 2; ++i) {
                const StoredTest test = PlayedTest(600 + i, At(2026, 8, 1, 10, i, 0, 3));
                Subject subject;
                subject.name = QStringLiteral("Ожидающий");
                QVERIFY2(SharedRegister::Queue(*local, test, subject, database->ToString(), &error), qPrintable(error));
            }
        }
        // Queued before the application starts; the start must not send them yet for this
        // check, so the server is named only once the window is open.
        OpenAppRegister(Register::DefaultLocation());
        ReportWindow report;
        RegisterWindow window(report);
        window.Reload();
        auto* text = window.findChild<QLabel*>(QStringLiteral("OutboxText"));
        QVERIFY(text);
        // With a file register in use, the tests waiting for the server stay in view.
        QVERIFY2(text->text().contains(QStringLiteral("Ждут отправки на сервер %1: 2").arg(database->ToString())),
                 qPrintable(text->text()));
        QVERIFY(window.findChild<QPushButton*>(QStringLiteral("BtnSendNow"))->isVisibleTo(&window));

        // A start on the server sends what waits; the window then shows nothing waiting.
        SharedRegister probe(database->ToString());
        QCOMPARE(probe.Waiting(&error).value_or(-1), 2);
        OpenAppRegister(database->ToString());
        window.Reload();
        QVERIFY2(!text->text().contains(QStringLiteral("Ждут отправки")), qPrintable(text->text()));
        QCOMPARE(probe.Waiting(&error).value_or(-1), 0);
        QCOMPARE(AppRegister()->CountTests({}).value_or(-1), 2);

        // Queued while the window is open: counted, then sent by the button.
        {
            std::unique_ptr<Register> local = Register::Open(Register::DefaultLocation(), &error);
            const StoredTest test = PlayedTest(610, At(2026, 8, 1, 11, 0, 0, 3));
            QVERIFY2(SharedRegister::Queue(*local, test, std::nullopt, database->ToString(), &error), qPrintable(error));
        }
        window.Reload();
        QVERIFY2(text->text().contains(QStringLiteral("Ждут отправки на этот сервер: 1")), qPrintable(text->text()));
        auto* send = window.findChild<QPushButton*>(QStringLiteral("BtnSendNow"));
        QVERIFY(send->isEnabled());
        send->click();
        QVERIFY2(!text->text().contains(QStringLiteral("Ждут отправки")), qPrintable(text->text()));
        QCOMPARE(AppRegister()->CountTests({}).value_or(-1), 3);
        CloseAppRegister();
        PgTestServer::Get(nullptr)->DropDatabase(*database, &error);
    }

    // "Перенести на сервер…": a register file's subjects and tests go to the server once each,
    // the window says how many, and a second run copies nothing new.
    void TransferCopiesEachTestOnceToTheServer()
    {
        QString error;
        std::optional<PgAddress> database = PgTestServer::Get(nullptr)->CreateDatabase(&error);
        QVERIFY2(database, qPrintable(error));
        const QString file = home.filePath(QStringLiteral("transfer.sqlite"));
        OpenAppRegister(file);
        Register& local = *AppRegister();
        Subject anna, boris;
        anna.name = QStringLiteral("Анна Петрова");
        anna.birthYear = 1990;
        anna.note = QStringLiteral("первичный приём");
        boris.name = QStringLiteral("Борис");
        QVERIFY(local.AddSubject(anna) && local.AddSubject(boris));
        StoredTest first = PlayedTest(700, At(2026, 9, 1, 10, 0, 0, 3));
        first.subjectId = anna.id;
        first.conclusion = QStringLiteral("Заключение: норма");
        StoredTest second = PlayedTest(701, At(2026, 9, 2, 10, 0, 0, 3));
        second.subjectId = anna.id;
        const StoredTest loose = PlayedTest(702, At(2026, 9, 3, 10, 0, 0, 3));
        QVERIFY(local.Store(first) && local.Store(second) && local.Store(loose));
        {
            // The server already knows Борис and one of the tests.
            std::unique_ptr<Register> server = Register::Open(database->ToString(), &error);
            QVERIFY2(server, qPrintable(error));
            Subject there = boris;
            there.id = 0;
            QVERIFY(server->AddSubject(there));
            StoredTest known = second;
            known.subjectId.reset();
            QVERIFY(server->Store(known));
        }

        ScriptedDialogs dialogs;
        auto enter = [&](const QString& address) -> ScriptedDialogs::Answer {
            return [address](QDialog& dialog) {
                static_cast<QInputDialog&>(dialog).setTextValue(address);
                Shot(&dialog, "register-transfer");
                dialog.accept();
                return dialog.result();
            };
        };
        ReportWindow report;
        RegisterWindow window(report);
        window.Reload();
        QAction* transfer = window.findChild<QAction*>(QStringLiteral("TransferToServer"));
        QVERIFY(transfer && transfer->isEnabled());
        dialogs.Script(QStringLiteral("DlgTransfer"),
                       {enter(QStringLiteral("127.0.0.1:5432")), enter(database->ToString()), enter(database->ToString())});
        transfer->trigger(); // not a server's address
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY2(dialogs.messages[0].text.contains(QStringLiteral("не подходит")), qPrintable(dialogs.messages[0].text));
        transfer->trigger();
        QCOMPARE(dialogs.messages.size(), 2);
        QVERIFY2(dialogs.messages[1].text.contains(QStringLiteral("перенесено: 2 теста, новых испытуемых: 1. Уже были на сервере: 1 тест.")),
                 qPrintable(dialogs.messages[1].text));
        transfer->trigger();
        QVERIFY2(dialogs.messages[2].text.contains(QStringLiteral("ничего нового не перенесено")),
                 qPrintable(dialogs.messages[2].text));

        std::unique_ptr<Register> server = Register::Open(database->ToString(), &error);
        QVERIFY2(server, qPrintable(error));
        QCOMPARE(server->CountTests({}).value_or(-1), 3);
        QCOMPARE(server->Subjects()->size(), 2);
        const std::optional<Subject> hers = server->FindSubjectByName(anna.name);
        QVERIFY(hers);
        QCOMPARE(hers->birthYear, anna.birthYear);
        QCOMPARE(hers->note, anna.note);
        const std::optional<StoredTest> copied = server->Find(first.id);
        QVERIFY(copied);
        QCOMPARE(copied->subjectId, std::optional<qint64>(hers->id));
        QCOMPARE(copied->conclusion, first.conclusion);
        QCOMPARE(copied->reportLines, first.reportLines);
        QCOMPARE(server->Find(loose.id)->subjectId, std::nullopt);
        // Backup and restore of a server register are the server's: the window says so.
        server.reset();
        OpenAppRegister(database->ToString());
        window.Reload();
        for (const char* name : {"SaveCopy", "RestoreCopy", "TransferToServer"}) {
            QAction* action = window.findChild<QAction*>(QLatin1String(name));
            QVERIFY2(!action->isEnabled(), name);
            QVERIFY2(!action->toolTip().isEmpty(), name);
        }
        QVERIFY(window.findChild<QAction*>(QStringLiteral("RestoreCopy"))->toolTip().contains(QStringLiteral("pg_dump")));
        CloseAppRegister();
        PgTestServer::Get(nullptr)->DropDatabase(*database, &error);
    }

    // On a server the session sees another workstation's tests by its poll, not its own.
    void SessionSeesAnotherWorkstationsChanges()
    {
        QString error;
        std::optional<PgAddress> database = PgTestServer::Get(nullptr)->CreateDatabase(&error);
        QVERIFY2(database, qPrintable(error));
        OpenAppRegister(database->ToString());
        RegisterSession& session = AppSession();
        session.SetWatchInterval(0);
        QVERIFY2(AppRegister(), qPrintable(AppRegisterProblem()));
        QCOMPARE(session.Store(PlayedTest(800, At(2026, 10, 1, 10, 0, 0, 3))).kind, SharedRegister::Outcome::Stored);
        QVERIFY(!session.CheckForChanges());
        {
            std::unique_ptr<Register> other = Register::Open(database->ToString(), &error);
            QVERIFY2(other, qPrintable(error));
            const StoredTest theirs = PlayedTest(801, At(2026, 10, 2, 10, 0, 0, 3));
            QVERIFY(other->Store(theirs));
            QVERIFY(session.CheckForChanges());
            QVERIFY(!session.CheckForChanges()); // told once
            QVERIFY(other->SetConclusion(theirs.id, QStringLiteral("Норма")));
            QVERIFY(session.CheckForChanges());
        }
        session.SetWatchInterval(-1);
        CloseAppRegister();
        PgTestServer::Get(nullptr)->DropDatabase(*database, &error);
    }

    // A test stored while the server is away waits in the outbox and the session's connection
    // goes: the windows that showed the server's tests hold none of it, and the conclusion of
    // a test shown is saved once the server is back, through the session's new connection.
    void WindowsOutliveALostServerConnection()
    {
        PgTestServer* cluster = PgTestServer::Get(nullptr);
        if (!cluster->IsThrowawayCluster())
            QSKIP("stops the server: only on the throwaway cluster");
        QString error;
        std::optional<PgAddress> database = cluster->CreateDatabase(&error);
        QVERIFY2(database, qPrintable(error));
        ScriptedDialogs dialogs;
        OpenAppRegister(database->ToString());
        const StoredTest shown = PlayedTest(900, At(2026, 11, 1, 10, 0, 0, 3));
        QVERIFY(StoreFinishedTest(shown));
        ReportWindow report;
        RegisterWindow window(report);
        window.show();
        window.Reload();
        QVERIFY(window.SelectSubject(std::nullopt));
        QCOMPARE(window.Tests()->rowCount(), 1);
        report.setTest(*AppRegister()->Find(shown.id), AppSession());

        QVERIFY2(cluster->Halt(&error), qPrintable(error));
        QVERIFY(!StoreFinishedTest(PlayedTest(901, At(2026, 11, 2, 10, 0, 0, 3)))); // into the outbox
        QVERIFY(!AppSession().Peek());
        QCOMPARE(dialogs.messages.size(), 1); // "Сервер картотеки недоступен: …", once
        // The windows go on without the register they read.
        window.SelectSubjectRow(0);
        window.Tests()->fetchMore({});
        window.Refresh();
        report.findChild<QPlainTextEdit*>(QStringLiteral("Conclusion"))->setPlainText(QStringLiteral("Норма"));
        report.findChild<QPushButton*>(QStringLiteral("BtnConclusion"))->click();
        QCOMPARE(dialogs.messages.size(), 2);
        QVERIFY2(dialogs.messages[1].text.startsWith(QStringLiteral("Заключение не сохранено")), qPrintable(dialogs.messages[1].text));

        QVERIFY2(cluster->Resume(&error), qPrintable(error));
        report.findChild<QPushButton*>(QStringLiteral("BtnConclusion"))->click();
        QCOMPARE(dialogs.messages.size(), 2);
        QCOMPARE(AppRegister()->Find(shown.id)->conclusion, QStringLiteral("Норма"));
        window.Reload();
        QCOMPARE(window.Tests()->rowCount(), 2); // the outbox went on reconnecting
        window.hide();
        CloseAppRegister();
        cluster->DropDatabase(*database, &error);
    }

private:
    QTemporaryDir home;
};

QTEST_MAIN(ConnectionTest)
#include "connection_test.moc"
