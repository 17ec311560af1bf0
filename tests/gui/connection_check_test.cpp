// "Проверить" of the connection dialog against servers that are not there: each check tells
// the address in the field when it ends, never an earlier one, and the sentence is the
// right one in every locale (ctest runs this under C and under ru_RU.UTF-8, where libpq
// words its messages in Russian). Needs no PostgreSQL server: the addresses are a closed
// port and a silent one on 127.0.0.1 and a host name that does not exist.
#include "gui/register/ConnectionDialog.h"
#include "register/PgAddress.h"
#include "tests/gui/WindowKit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

namespace {

QString Address(const QString& host, int port)
{
    return QStringLiteral("postgresql://tintoral@%1:%2/practice").arg(host).arg(port);
}

} // namespace

class ConnectionCheckTest : public QObject {
    Q_OBJECT
private:
    QTcpServer silent; // takes connections and never answers
    int closedPort = 1;
    ConnectionDialog* dialog = nullptr;

    QLineEdit* AddressField() { return dialog->findChild<QLineEdit*>(QStringLiteral("EditAddress")); }
    QString Shown() { return dialog->findChild<QLabel*>(QStringLiteral("CheckResult"))->text(); }
    void Check(const QString& address)
    {
        AddressField()->setText(address);
        dialog->findChild<QPushButton*>(QStringLiteral("BtnCheck"))->click();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        silent.pauseAccepting(); // the kernel still completes the connection: a server gone silent
        QTcpServer closing;
        QVERIFY(closing.listen(QHostAddress::LocalHost));
        closedPort = closing.serverPort();
        closing.close();
    }

    void init()
    {
        dialog = new ConnectionDialog;
        dialog->SetLocation(Address(QStringLiteral("127.0.0.1"), closedPort));
    }
    void cleanup() { delete dialog; }

    // One check after another, each on what the field holds then.
    void eachCheckTellsTheAddressInTheField()
    {
        QSignalSpy checked(dialog, &ConnectionDialog::checked);
        const struct {
            QString address, sentence;
        } cases[] = {
            {Address(QStringLiteral("127.0.0.1"), closedPort),
             QStringLiteral("Не удалось подключиться: сервер картотеки 127.0.0.1:%1 не принимает подключения").arg(closedPort)},
            {Address(QStringLiteral("no-such-host.invalid"), 5432),
             QStringLiteral("Не удалось подключиться: сервер картотеки «no-such-host.invalid» не найден")},
            {Address(QStringLiteral("127.0.0.1"), closedPort),
             QStringLiteral("Не удалось подключиться: сервер картотеки 127.0.0.1:%1 не принимает подключения").arg(closedPort)},
        };
        for (const auto& c : cases) {
            Check(c.address);
            QVERIFY(checked.wait(10000));
            QVERIFY2(Shown().startsWith(c.sentence), qPrintable(Shown()));
            QVERIFY2(!Shown().contains(QStringLiteral("непредвиденной")), qPrintable(Shown()));
        }
        dialog->show();
        Shot(dialog, "connection-check");
    }

    // A check that is still waiting for a silent server when the field changes and is checked
    // again: its late result is never shown over the newer one, nor over an edited field.
    void aLateResultNeverReplacesTheCurrentOne()
    {
        QSignalSpy checked(dialog, &ConnectionDialog::checked);
        Check(Address(QStringLiteral("127.0.0.1"), silent.serverPort()));
        QCOMPARE(Shown(), QStringLiteral("Проверка…"));
        QTest::qWait(200);
        Check(Address(QStringLiteral("127.0.0.1"), closedPort));
        QVERIFY(checked.wait(10000));
        const QString refused = Shown();
        QVERIFY2(refused.contains(QStringLiteral("не принимает подключения")), qPrintable(refused));
        // The silent one gives up after libpq's timeout; nothing changes when it does.
        QTest::qWait((kPgConnectTimeoutSeconds + 2) * 1000);
        QCOMPARE(checked.count(), 1);
        QCOMPARE(Shown(), refused);

        // Edited while a check runs: the result is about another address, and not shown.
        Check(Address(QStringLiteral("127.0.0.1"), silent.serverPort()));
        AddressField()->setText(Address(QStringLiteral("127.0.0.1"), closedPort));
        QCOMPARE(Shown(), QString());
        QTest::qWait((kPgConnectTimeoutSeconds + 2) * 1000);
        QCOMPARE(checked.count(), 1);
        QCOMPARE(Shown(), QString());
    }
};

QTEST_MAIN(ConnectionCheckTest)
#include "connection_check_test.moc"
