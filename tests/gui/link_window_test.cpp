// Tests by link from the register window, offscreen, over a real SQLite register: the
// invitation makes a link the register holds, copies it and draws it as a code a reader
// decodes; the subject's links show their states and can be revoked after a question.
#include "gui/common/Application.h"
#include "gui/main/MainWindow.h"
#include "gui/register/AppRegister.h"
#include "gui/register/InviteDialog.h"
#include "gui/register/LinksDialog.h"
#include "gui/register/RegisterWindow.h"
#include "link/LinkToken.h"
#include "register/Links.h"
#include "register/Register.h"
#include "tests/gui/ScriptedDialogs.h"
#include "tests/gui/WindowKit.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Fills the invitation as a person would and presses "Создать ссылку"; `seen` runs while it is open.
ScriptedDialogs::Answer Invite(const QString& service, int days, std::function<void(InviteDialog&)> seen)
{
    return [=](QDialog& dialog) {
        auto& invite = static_cast<InviteDialog&>(dialog);
        invite.show();
        Part<QLineEdit>(&invite, "EditServiceAddress")->setText(service);
        Part<QSpinBox>(&invite, "SpinDays")->setValue(days);
        Part<QPushButton>(&invite, "BtnCreate")->click();
        QCoreApplication::processEvents();
        seen(invite);
        invite.reject();
        return invite.result();
    };
}

// What zbarimg reads in the picture.
QString Decoded(const QPixmap& picture, const QString& folder)
{
    const QString file = folder + QStringLiteral("/code.png");
    if (!picture.toImage().save(file))
        return QStringLiteral("(not saved)");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    if (!zbar.waitForFinished(20000))
        return QStringLiteral("(zbarimg did not run: %1)").arg(zbar.errorString());
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

QByteArray TokenOf(const QString& url) { return url.section(u'/', -1).toLatin1(); }

} // namespace

class LinkWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<ScriptedDialogs> dialogs;
    qint64 m_subject = 0;

    Register& Reg() { return *AppRegister(); }
    RegisterWindow& Window() { return Main().registerWindow(); }
    QAction* Action(const char* name) { return Part<QAction>(&Window(), name); }

private slots:
    void init()
    {
        OpenAppRegister(m_dir.filePath(QStringLiteral("register-%1.sqlite").arg(QRandomGenerator::global()->generate())));
        QVERIFY2(AppRegister(), qPrintable(AppRegisterProblem()));
        Subject subject;
        subject.name = QStringLiteral("Петрова Анна");
        QVERIFY(Reg().AddSubject(subject));
        m_subject = subject.id;
        dialogs = std::make_unique<ScriptedDialogs>();
        QVERIFY(ShowFreshWindows());
        Window().Reload();
        QVERIFY(Window().SelectSubject(m_subject));
    }

    void cleanup()
    {
        DestroyWindows();
        CloseAppRegister();
        dialogs.reset();
    }

    void anInvitationMakesALinkTheRegisterHoldsCopiedAndDrawnAsACode()
    {
        QVERIFY(Action("InviteByLink")->isEnabled());
        QVERIFY(Action("SubjectLinks")->isEnabled());
        QString url, note;
        QPixmap code;
        std::optional<Link> created;
        dialogs->Script(QStringLiteral("DlgInvite"), {Invite(QStringLiteral(" https://test.example.org/t/ "), 3, [&](InviteDialog& d) {
                            url = d.Url();
                            created = d.Created();
                            note = Part<QLabel>(&d, "LinkNote")->text();
                            code = Part<QLabel>(&d, "QrCode")->pixmap();
                            QCOMPARE(Part<QLineEdit>(&d, "EditLink")->text(), url);
                            QVERIFY(!Part<QPushButton>(&d, "BtnCreate")->isEnabled()); // one link a time
                        })});
        Action("InviteByLink")->trigger();
        QVERIFY(created);
        QVERIFY2(QRegularExpression(QStringLiteral("^https://test\\.example\\.org/t/[A-Za-z0-9_-]{22}$")).match(url).hasMatch(),
                 qPrintable(url));
        QCOMPARE(QGuiApplication::clipboard()->text(), url);
        QVERIFY2(note.contains(QStringLiteral("скопирована в буфер обмена")) && note.contains(QStringLiteral("Петрова Анна")),
                 qPrintable(note));
        QCOMPARE(Decoded(code, m_dir.path()), url);

        // The register holds the link under its token's hash only, for the subject, for 3 days.
        LinkTable links(Reg());
        const std::optional<Link> found = links.FindByHash(LinkTokenHash(TokenOf(url)));
        QVERIFY(found);
        QCOMPARE(found->id, created->id);
        QCOMPARE(found->subjectId, m_subject);
        QVERIFY(qAbs(found->expires.secsTo(QDateTime::currentDateTimeUtc().addDays(3))) < 60);
        QCOMPARE(found->StateAt(QDateTime::currentDateTimeUtc()), LinkState::Unopened);

        // The service's address is asked once: the next invitation starts from it.
        QString offered;
        dialogs->Script(QStringLiteral("DlgInvite"), {Visit([&] {
                            offered = Part<QLineEdit>(Window().findChild<InviteDialog*>(), "EditServiceAddress")->text();
                        })});
        Action("InviteByLink")->trigger();
        QCOMPARE(offered, QStringLiteral("https://test.example.org/t/"));

        // Without a subject there is nobody to invite.
        QVERIFY(Window().SelectSubject(std::nullopt));
        QVERIFY(!Action("InviteByLink")->isEnabled());
        QVERIFY(!Action("SubjectLinks")->isEnabled());
    }

    void aServiceAddressThatCannotBeginALinkIsRefusedByName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("said"); // empty: taken
        QTest::addColumn<QString>("link"); // the link of the token "TOKEN"
        const QString nothing = QStringLiteral("Не указан адрес сервиса ссылок");
        const QString unfit = QStringLiteral("не подходит");
        QTest::newRow("empty") << QStringLiteral("  ") << nothing << QString();
        QTest::newRow("no scheme") << QStringLiteral("test.example.org/t/") << unfit << QString();
        QTest::newRow("ftp") << QStringLiteral("ftp://test.example.org/t/") << unfit << QString();
        QTest::newRow("password") << QStringLiteral("https://anna:secret@test.example.org") << unfit << QString();
        QTest::newRow("query") << QStringLiteral("https://test.example.org/t/?x=1") << unfit << QString();
        QTest::newRow("fragment") << QStringLiteral("https://test.example.org/#t") << unfit << QString();
        QTest::newRow("no host") << QStringLiteral("https:///t/") << unfit << QString();
        QTest::newRow("spaces inside") << QStringLiteral("https://test example.org") << unfit << QString();
        QTest::newRow("site") << QStringLiteral("https://test.example.org") << QString() << QStringLiteral("https://test.example.org/t/TOKEN");
        QTest::newRow("site/") << QStringLiteral("https://test.example.org/") << QString() << QStringLiteral("https://test.example.org/t/TOKEN");
        QTest::newRow("with /t") << QStringLiteral("http://10.0.0.5:8080/t") << QString() << QStringLiteral("http://10.0.0.5:8080/t/TOKEN");
        QTest::newRow("Cyrillic host") << QStringLiteral("https://тест.рф/t/") << QString() << QStringLiteral("https://xn--e1aybc.xn--p1ai/t/TOKEN");
    }

    void aServiceAddressThatCannotBeginALinkIsRefusedByName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, said);
        QFETCH(QString, link);
        const QString problem = InviteDialog::ServiceAddressProblem(typed);
        if (said.isEmpty()) {
            QCOMPARE(problem, QString());
            QCOMPARE(InviteDialog::LinkAddress(typed, "TOKEN"), link);
            return;
        }
        QVERIFY2(problem.contains(said), qPrintable(problem));
        if (!typed.trimmed().isEmpty())
            QVERIFY2(problem.contains(QStringLiteral("«%1»").arg(typed.trimmed())), qPrintable(problem));

        // Through the dialog: said beside the field, no link made, the clipboard untouched.
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
        QString shown;
        bool visible = false;
        std::optional<Link> created;
        dialogs->Script(QStringLiteral("DlgInvite"), {Invite(typed, 7, [&](InviteDialog& d) {
                            shown = Part<QLabel>(&d, "Problem")->text();
                            visible = Part<QLabel>(&d, "Problem")->isVisible();
                            created = d.Created();
                        })});
        Action("InviteByLink")->trigger();
        QCOMPARE(shown, problem);
        QVERIFY(visible);
        QVERIFY(!created);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
        QCOMPARE(LinkTable(Reg()).List(m_subject)->size(), 0);
        QVERIFY(!QSettings().contains(QStringLiteral("link/serviceAddress")));
    }

    void theSubjectsLinksShowEachStateAndOnlyLiveOnesCanBeRevoked()
    {
        // One link of each kind, made through the register's link table; the last made is listed first.
        LinkTable links(Reg());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto make = [&](const QByteArray& token, const QDateTime& expires) {
            const std::optional<Link> link = links.Create(m_subject, LinkTokenHash(token), expires);
            if (!link)
                qFatal("%s", qPrintable(links.LastError()));
            QTest::qWait(5); // distinct creation times
            return link->id;
        };
        const qint64 revoked = make("revoked", now.addDays(7));
        QVERIFY(links.Revoke(revoked));
        const qint64 finished = make("finished", now.addDays(7));
        QVERIFY(links.MarkFinished(finished, now));
        make("expired", now.addSecs(-60));
        make("started", now.addDays(7));
        QVERIFY(links.TakeAnswer(LinkTokenHash("started"), [](const Link&, const QList<LinkAnswer>&) {
            LinkAnswer first;
            first.sequence = 1;
            first.milliseconds = 900;
            return std::optional<LinkAnswer>(first);
        }));
        make("unopened", now.addDays(7));

        QStringList states, created;
        QList<bool> revocable;
        dialogs->Script(QStringLiteral("DlgLinks"), {[&](QDialog& dialog) {
                            auto& list = static_cast<LinksDialog&>(dialog);
                            states = list.States();
                            auto* table = Part<QTableWidget>(&list, "Links");
                            for (int row = 0; row < table->rowCount(); ++row) {
                                table->selectRow(row);
                                created.append(table->item(row, 0)->text());
                                revocable.append(Part<QPushButton>(&list, "BtnRevoke")->isEnabled());
                            }
                            return QDialog::Rejected;
                        }});
        Action("SubjectLinks")->trigger();
        QCOMPARE(states, (QStringList{QStringLiteral("не открыта"), QStringLiteral("начата"), QStringLiteral("истекла"),
                                      QStringLiteral("завершена"), QStringLiteral("отозвана")}));
        QCOMPARE(revocable, (QList<bool>{true, true, false, false, false}));
        // Dates in Russian, whatever the system's language.
        QVERIFY(created.first().contains(
            QLocale(QLocale::Russian, QLocale::Russia).toString(now.toLocalTime().date(), QLocale::ShortFormat)));
    }

    void aLinkIsRevokedOnlyAfterYesAndARaceIsToldInRussian()
    {
        LinkTable links(Reg());
        const std::optional<Link> older = links.Create(m_subject, LinkTokenHash("older"), QDateTime::currentDateTimeUtc().addDays(7));
        QTest::qWait(5);
        const std::optional<Link> newer = links.Create(m_subject, LinkTokenHash("newer"), QDateTime::currentDateTimeUtc().addDays(7));
        QVERIFY(older && newer);

        QStringList asked;
        const auto reply = [&](QMessageBox::StandardButton button) {
            return [&asked, button](QDialog& dialog) {
                auto& box = static_cast<QMessageBox&>(dialog);
                asked.append(box.text());
                box.button(button)->click();
                return box.result();
            };
        };
        dialogs->Script(QStringLiteral("DlgConfirm"), {reply(QMessageBox::No), reply(QMessageBox::Yes), reply(QMessageBox::Yes)});
        QStringList afterNo, afterYes;
        dialogs->Script(QStringLiteral("DlgLinks"), {[&](QDialog& dialog) {
                            auto& list = static_cast<LinksDialog&>(dialog);
                            auto* revoke = Part<QPushButton>(&list, "BtnRevoke");
                            revoke->click(); // the newest is selected: "Не отзывать"
                            afterNo = list.States();
                            revoke->click(); // "Отозвать"
                            afterYes = list.States();
                            // The older one is finished behind the dialog's back before it is revoked.
                            Part<QTableWidget>(&list, "Links")->selectRow(1);
                            links.MarkFinished(older->id, QDateTime::currentDateTimeUtc());
                            revoke->click();
                            return QDialog::Rejected;
                        }});
        Action("SubjectLinks")->trigger();
        QCOMPARE(asked.size(), 3);
        QVERIFY2(asked[0].startsWith(QStringLiteral("Отозвать ссылку от ")) && asked[0].contains(QStringLiteral("«Петрова Анна»")),
                 qPrintable(asked[0]));
        QCOMPARE(afterNo, (QStringList{QStringLiteral("не открыта"), QStringLiteral("не открыта")}));
        QCOMPARE(afterYes, (QStringList{QStringLiteral("отозвана"), QStringLiteral("не открыта")}));
        QVERIFY(links.Find(newer->id)->revoked);
        QVERIFY(!links.Find(older->id)->revoked);
        QCOMPARE(dialogs->messages.size(), 1);
        QVERIFY2(dialogs->messages[0].text.contains(QStringLiteral("тест по ней уже пройден"))
                     && dialogs->messages[0].text.contains(Reg().Location()),
                 qPrintable(dialogs->messages[0].text));
    }
};

int main(int argc, char** argv)
{
    const TemporarySettings settings;
    TintoralApplication app(argc, argv);
    LinkWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "link_window_test.moc"
