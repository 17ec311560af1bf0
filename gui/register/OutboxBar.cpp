/*
 * Shows where the register is and how many tests wait to be sent, and sends them on request.
 * Refresh() builds the whole text anew from the application's register and outbox functions, and
 * the bar keeps no counts of its own. SendNow() tries the current server and then the others, and
 * ChangeConnection() opens the connection dialog. Both refresh the bar before they emit
 * registerChanged, so listeners find it up to date.
 */
#include "gui/register/OutboxBar.h"

#include "gui/common/Dialogs.h"
#include "gui/common/FailureMessage.h"
#include "gui/register/AppRegister.h"
#include "gui/register/ConnectionDialog.h"

#include <QDir>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

int ExecModal(QDialog& dialog) { return AppDialogs().Exec(dialog); }

} // namespace

OutboxBar::OutboxBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OutboxBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("OutboxText"));
    m_text->setWordWrap(true);
    m_send = new QPushButton(QStringLiteral("Отправить сейчас"), this);
    m_send->setObjectName(QStringLiteral("BtnSendNow"));
    auto* connection = new QPushButton(QStringLiteral("Подключение…"), this);
    connection->setObjectName(QStringLiteral("BtnConnection"));
    layout->addWidget(m_text, 1);
    layout->addWidget(m_send);
    layout->addWidget(connection);
    connect(m_send, &QPushButton::clicked, this, &OutboxBar::SendNow);
    connect(connection, &QPushButton::clicked, this, &OutboxBar::ChangeConnection);
    // Last, because it writes to the label and the send button made above.
    Refresh();
}

void OutboxBar::Refresh()
{
    const bool server = AppRegisterIsServer();
    const QString location = AppRegisterLocation();
    QString error;
    const std::optional<qint64> waiting = AppOutboxWaiting(&error);
    QString text = server ? QStringLiteral("Картотека на сервере: %1.").arg(location)
                          : QStringLiteral("Картотека в файле на этом компьютере: %1.").arg(QDir::toNativeSeparators(location));
    // The sum over all servers, which decides about the button: 2 here and 3 for another server
    // make 5. A queue that cannot be read adds nothing to it, but gets a sentence in the text.
    qint64 total = waiting.value_or(0);
    if (!waiting)
        text += u' ' + FailureMessage(QStringLiteral("Очередь на отправку не читается"), FailureOfReason(error),
                                      Register::DefaultLocation());
    else if (*waiting > 0)
        text += QStringLiteral(" Ждут отправки на этот сервер: %1.").arg(*waiting);
    // Tests queued for another server stay in view after a switch to another register.
    QString otherError;
    if (const std::optional<QList<WaitingServer>> others = AppOutboxOtherServers(&otherError)) {
        for (const WaitingServer& other : *others) {
            text += QStringLiteral(" Ждут отправки на сервер %1: %2.").arg(other.address).arg(other.count);
            total += other.count;
        }
    } else {
        text += u' ' + FailureMessage(QStringLiteral("Очередь на отправку не читается"), FailureOfReason(otherError),
                                      Register::DefaultLocation());
    }
    m_text->setText(text);
    // With a file register the button appears only when something waits, such as 3 tests for a
    // former server. With a server it stays in view, greyed while nothing waits.
    m_send->setVisible(server || total > 0);
    m_send->setEnabled(total > 0);
}

// One server's failure does not stop the others: each adds its reason to the list, and the tests
// sent are summed over all.
void OutboxBar::SendNow()
{
    QStringList failures;
    int sent = 0;
    QString error;
    if (AppRegisterIsServer()) {
        sent += SendAppOutbox(&error);
        if (!error.isEmpty())
            failures.append(FailureMessage({}, FailureOfReason(error), AppRegisterLocation()));
    }
    QString otherError;
    // If this list cannot be read there is nothing to send to, and no failure is added; the
    // Refresh() below reads it again and reports it.
    if (const std::optional<QList<WaitingServer>> others = AppOutboxOtherServers(&otherError)) {
        for (const WaitingServer& other : *others) {
            QString reason;
            sent += SendOutboxTo(other.address, &reason);
            if (!reason.isEmpty())
                failures.append(FailureMessage({}, FailureOfReason(reason), other.address));
        }
    }
    // Before the failures are added, since it replaces the whole text and would wipe them out.
    Refresh();
    if (!failures.isEmpty())
        m_text->setText(m_text->text() + QStringLiteral(" Отправлено: %1; остальные тесты ждут дальше. %2")
                                             .arg(sent)
                                             .arg(failures.join(u' ')));
    // Emitted even if nothing was sent or some servers failed.
    emit registerChanged();
}

void OutboxBar::ChangeConnection()
{
    ConnectionDialog dialog(this);
    // A cancelled dialog leaves the bar as it is and emits nothing.
    if (ExecModal(dialog) == QDialog::Accepted) {
        Refresh();
        emit registerChanged();
    }
}
