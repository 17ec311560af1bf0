#include "gui/register/OutboxBar.h"

#include "gui/common/Dialogs.h"
#include "gui/register/AppRegister.h"
#include "gui/register/ConnectionDialog.h"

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
    Refresh();
}

void OutboxBar::Refresh()
{
    const bool server = AppRegisterIsServer();
    QString error;
    const std::optional<qint64> waiting = AppOutboxWaiting(&error);
    QString text = server ? QStringLiteral("Картотека на сервере.") : QStringLiteral("Картотека в файле на этом компьютере.");
    if (!waiting)
        text += QStringLiteral(" Очередь на отправку не читается: %1").arg(error);
    else if (*waiting > 0)
        text += QStringLiteral(" Ждут отправки на сервер: %1").arg(*waiting);
    m_text->setText(text);
    m_send->setVisible(server);
    m_send->setEnabled(waiting.value_or(0) > 0);
}

void OutboxBar::SendNow()
{
    QString error;
    const int sent = SendAppOutbox(&error);
    Refresh();
    if (!error.isEmpty())
        m_text->setText(m_text->text() + QStringLiteral(" Отправлено: %1; остальное не ушло: %2").arg(sent).arg(error));
    emit registerChanged();
}

void OutboxBar::ChangeConnection()
{
    ConnectionDialog dialog(this);
    if (ExecModal(dialog) == QDialog::Accepted) {
        Refresh();
        emit registerChanged();
    }
}
