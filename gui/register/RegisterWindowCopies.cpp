// The register window's copies: a backup of the register file, a copy restored in its
// place (the register as it was kept aside first), and the tests of a register file
// carried over to a shared register on a server.
#include "gui/register/RegisterWindow.h"

#include "gui/common/Application.h"
#include "gui/common/Dialogs.h"
#include "gui/common/FailureMessage.h"
#include "gui/register/AppRegister.h"
#include "register/PgAddress.h"
#include "register/RegisterCopies.h"
#include "register/RegisterTransfer.h"
#include "settings/Settings.h"

#include "ui_RegisterWindow.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QSettings>

namespace {


// The absolute path with the platform's separators, so that a relative name still tells where the
// file is.
QString Shown(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }


void Tell(QWidget* parent, const QString& text)
{
    AppDialogs().Message(QMessageBox::Information, QStringLiteral("Картотека"), text, QMessageBox::Ok, parent);
}

// Override cursors stack in Qt: the constructor pushes one and the destructor pops it on any way
// out of the scope. The blocks below close before a message box opens, so the box has the ordinary
// cursor.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

} // namespace

// Both actions are owned by the window. This has to run before UpdateCopyActions, which uses
// m_restore and m_transfer as they are.
void RegisterWindow::MakeCopyActions()
{
    m_restore = new QAction(QStringLiteral("Восстановить из копии…"), this);
    m_restore->setObjectName(QStringLiteral("RestoreCopy"));
    connect(m_restore, &QAction::triggered, this, &RegisterWindow::RestoreClick);
    m_transfer = new QAction(QStringLiteral("Перенести на сервер…"), this);
    m_transfer->setObjectName(QStringLiteral("TransferToServer"));
    connect(m_transfer, &QAction::triggered, this, &RegisterWindow::TransferClick);
}

// Saving a copy and transferring need an open register kept in a file; restoring needs it writable
// as well, since the register is replaced. With a register on a server all three are off, and the
// tooltips say why.
void RegisterWindow::UpdateCopyActions()
{
    const bool server = AppRegisterIsServer();
    const bool file = Reg() && !server;
    m_ui->SaveCopy->setEnabled(file);
    m_restore->setEnabled(file && Writable());
    m_transfer->setEnabled(file);
    const QString onServer = QStringLiteral("Картотеку на сервере копирует и восстанавливает администратор сервера "
                                            "(pg_dump и pg_restore PostgreSQL).");
    m_ui->SaveCopy->setToolTip(server ? onServer : QStringLiteral("Сохранить копию всей картотеки в файл"));
    m_restore->setToolTip(server ? onServer
                                 : QStringLiteral("Заменить картотеку проверенной копией; нынешняя сохраняется рядом "
                                                  "под именем с датой"));
    m_transfer->setToolTip(server ? QStringLiteral("Картотека уже на сервере: откройте картотеку в файле "
                                                   "(«Подключение…»), чтобы перенести её тесты.")
                                  : QStringLiteral("Перенести испытуемых и тесты этой картотеки в картотеку на сервере"));
}

// Picks a copy, checks it, asks, replaces the register and reopens the session. A step that fails
// or is cancelled returns before the next, so nothing is replaced until the copy has passed its
// check and the user has agreed.
void RegisterWindow::RestoreClick()
{
    if (!Writable() || AppRegisterIsServer())
        return;
    const QString location = AppRegisterLocation();
    QFileDialog dialog(this, QStringLiteral("Восстановить картотеку из копии"));
    dialog.setObjectName(QStringLiteral("DlgRestoreCopy"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Картотека (*.sqlite)"));
    const QString daily = DailyCopiesFolder();
    dialog.setDirectory(QFileInfo::exists(daily) ? daily : QFileInfo(location).absolutePath());
    const QString copy = AppDialogs().AskFileName(dialog);
    if (copy.isEmpty())
        return;
    // The check comes before the question because the question shows the test and subject counts
    // it found; a file that fails it is not offered for confirmation.
    CopyCheck check;
    {
        WaitCursor wait;
        check = CheckRegisterCopy(copy);
    }
    if (!check.ok) {
        ShowFailure(QStringLiteral("Копия не восстановлена"), check.failure, copy);
        return;
    }
    if (!Confirm(this, QStringLiteral("Заменить картотеку копией?\n\nКартотека: «%1»\nКопия: «%2» (%3, испытуемых: %4)\n\n"
                                  "Нынешняя картотека сохранится рядом с ней под именем с датой и временем.")
                       .arg(Shown(location), Shown(copy), TestCount(check.tests))
                       .arg(check.subjects)))
        return;
    // RestoreRegister reports through these. After a failure `aside` may be empty or filled, and
    // only when it is filled does the message name the copy kept of the present register.
    QString aside, error;
    bool restored = false;
    {
        WaitCursor wait;
        restored = RestoreRegister(*Reg(), copy, &aside, &error);
    }
    if (!restored) {
        ShowFailure(QStringLiteral("Копия не восстановлена"), FileFailureOf(location, error), location,
                    FailurePlace::Register,
                    aside.isEmpty() ? QString()
                                    : QStringLiteral("Картотека не изменилась; её копия сохранена в «%1».").arg(Shown(aside)));
        return;
    }
    AppSession().Reopen(); // the restored register, its schema brought up to date
    // The copy by its name, the register kept aside by its name in the register's own folder.
    ShowStatus(QStringLiteral("Картотека восстановлена из копии «%1»; прежняя сохранена рядом как «%2».")
                   .arg(QFileInfo(copy).fileName(), QFileInfo(aside).fileName()));
}

// Copies from the open file register into the one at the address entered. Cancelling the dialog or
// giving an address that does not parse ends it before any connection is tried.
void RegisterWindow::TransferClick()
{
    Register* from = Reg();
    if (!from || AppRegisterIsServer())
        return;
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("DlgTransfer"));
    dialog.setWindowTitle(QStringLiteral("Перенести на сервер"));
    dialog.setLabelText(QStringLiteral("Адрес картотеки на сервере (postgresql://пользователь@сервер:порт/база).\n"
                                       "Испытуемые и тесты этой картотеки будут скопированы туда; тест, который на "
                                       "сервере уже есть, не копируется второй раз."));
    dialog.setTextValue(Settings::TransferServer.Value());
    dialog.setOkButtonText(QStringLiteral("Перенести"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    if (AppDialogs().Exec(dialog) != QDialog::Accepted)
        return;
    const QString address = dialog.textValue().trimmed();
    QString why;
    std::optional<PgAddress> parsed;
    // A text that is not a server address is not parsed at all: `parsed` stays empty and the
    // message is the same as after a failed parse.
    if (PgAddress::IsServerAddress(address))
        parsed = PgAddress::Parse(address, &why);
    if (!parsed) {
        ShowErrorBox(QStringLiteral("Адрес «%1» не подходит: нужен адрес картотеки на сервере вида "
                                    "postgresql://пользователь@сервер:порт/база, без пароля.")
                         .arg(address));
        return;
    }
    // Stored before the connection is tried, so that after a failure the dialog offers the address
    // again. The parsed form is kept, not the text as typed.
    Settings::TransferServer.Store(parsed->ToString());
    // Still empty after the block below, it means a failure at either step: Register::Open is
    // given `failure` to fill, and a failed transfer fills it from the target register.
    std::optional<TransferCount> count;
    FailureFacts failure;
    {
        WaitCursor wait;
        // Declared after the wait cursor, so it is destroyed first: the cursor lasts until the
        // server's register is let go.
        const std::unique_ptr<Register> to = Register::Open(parsed->ToString(), &failure);
        QString error;
        // The transfer runs only if the register opened. Its failure has to be read inside the
        // block, while `to` still exists.
        if (to && !(count = TransferTests(*from, *to, &error))) {
            failure = FailureOf(*to); // the server's codes, if the server's statement failed
            failure.text = error;
        }
    }
    if (!count) {
        ShowFailure(QStringLiteral("Тесты не перенесены на сервер"), failure, parsed->ToString(), FailurePlace::Register,
                    QStringLiteral("Что уже перенесено, осталось на сервере; повторите перенос, и он продолжится."));
        return;
    }
    // "Nothing new" takes both counts at zero: with 0 tests copied and 2 subjects added the second
    // text is shown, with 2 as the number of new subjects.
    const QString text = count->testsCopied == 0 && count->subjectsAdded == 0
        ? QStringLiteral("На сервере %1 уже есть все тесты и испытуемые этой картотеки: ничего нового не перенесено.")
              .arg(parsed->ServerName())
        : QStringLiteral("На сервер %1 перенесено: %2, новых испытуемых: %3. Уже были на сервере: %4.")
              .arg(parsed->ServerName(), TestCount(count->testsCopied))
              .arg(count->subjectsAdded)
              .arg(TestCount(count->testsThere));
    ShowStatus(text);
    Tell(this, text);
}
