#include "gui/register/ConnectionDialog.h"

#include "gui/register/AppRegister.h"
#include "register/PgAddress.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QThread>
#include <QVBoxLayout>

namespace {
const QString LocationKey = QStringLiteral("register/location");
}

ConnectionDialog::ConnectionDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmConnection"));
    setWindowTitle(QStringLiteral("Подключение картотеки"));
    auto* layout = new QVBoxLayout(this);
    m_localButton = new QRadioButton(QStringLiteral("Файл на этом компьютере"), this);
    m_localButton->setObjectName(QStringLiteral("RadioLocal"));
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("EditFile"));
    m_serverButton = new QRadioButton(QStringLiteral("Общая картотека на сервере PostgreSQL"), this);
    m_serverButton->setObjectName(QStringLiteral("RadioServer"));
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("EditAddress"));
    m_address->setPlaceholderText(QStringLiteral("postgresql://пользователь@сервер:5432/база"));
    auto* passwordNote = new QLabel(
        QStringLiteral("Пароль здесь не вводится и нигде не сохраняется программой: его берёт драйвер PostgreSQL "
                       "из файла ~/.pgpass, переменной PGPASSFILE или PGPASSWORD либо из файла служб."),
        this);
    passwordNote->setWordWrap(true);
    m_check = new QPushButton(QStringLiteral("Проверить"), this);
    m_check->setObjectName(QStringLiteral("BtnCheck"));
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("CheckResult"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));

    layout->addWidget(m_localButton);
    layout->addWidget(m_file);
    layout->addWidget(m_serverButton);
    layout->addWidget(m_address);
    layout->addWidget(passwordNote);
    layout->addWidget(m_check, 0, Qt::AlignLeft);
    layout->addWidget(m_result);
    layout->addStretch();
    layout->addWidget(buttons);
    resize(560, 0);

    connect(m_localButton, &QRadioButton::toggled, this, &ConnectionDialog::UpdateFields);
    connect(m_check, &QPushButton::clicked, this, &ConnectionDialog::Check);
    connect(buttons, &QDialogButtonBox::accepted, this, &ConnectionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConnectionDialog::reject);
    SetLocation(SavedLocation());
}

QString ConnectionDialog::SavedLocation()
{
    const QString saved = QSettings().value(LocationKey).toString();
    return saved.isEmpty() ? Register::DefaultLocation() : saved;
}

void ConnectionDialog::SetLocation(const QString& location)
{
    const bool server = PgAddress::IsServerAddress(location);
    m_file->setText(server ? Register::DefaultLocation() : location);
    m_address->setText(server ? location : QString());
    (server ? m_serverButton : m_localButton)->setChecked(true);
    m_result->clear();
    UpdateFields();
}

QString ConnectionDialog::Location() const
{
    return m_serverButton->isChecked() ? m_address->text().trimmed() : m_file->text().trimmed();
}

void ConnectionDialog::UpdateFields()
{
    m_file->setEnabled(m_localButton->isChecked());
    m_address->setEnabled(m_serverButton->isChecked());
}

QString ConnectionDialog::Describe(const LocationCheck& check)
{
    if (!check.ok)
        return QStringLiteral("Не удалось: %1").arg(check.reason);
    if (check.server) {
        const QString version = QStringLiteral("Подключено: PostgreSQL %1").arg(check.serverVersion);
        if (check.schemaVersion == 0)
            return version + QStringLiteral("; картотеки на сервере ещё нет, она будет создана при первом подключении.");
        if (check.newerSchema)
            return version + QStringLiteral("; картотека записана более новой версией программы и будет только читаться.");
        return version + QStringLiteral("; картотека на месте.");
    }
    if (!check.exists)
        return QStringLiteral("Файла ещё нет: он будет создан при первом сохранённом тесте.");
    return check.reason.isEmpty() ? QStringLiteral("Файл картотеки открывается.")
                                  : QStringLiteral("Файл открывается только для чтения: %1").arg(check.reason);
}

void ConnectionDialog::Check()
{
    const QString location = Location();
    m_check->setEnabled(false);
    m_result->setText(QStringLiteral("Проверка…"));
    // The connection is made and closed in a thread of its own, so that a server that does
    // not answer keeps the dialog alive for those seconds.
    auto* result = new LocationCheck;
    QThread* worker = QThread::create([location, result] { *result = CheckRegisterLocation(location); });
    connect(worker, &QThread::finished, this, [this, worker, result] {
        const QString text = Describe(*result);
        delete result;
        worker->deleteLater();
        m_result->setText(text);
        m_check->setEnabled(true);
        emit checked(text);
    });
    worker->start();
}

void ConnectionDialog::accept()
{
    const QString location = Location();
    if (location.isEmpty()) {
        m_result->setText(QStringLiteral("Не указано, где картотека."));
        return;
    }
    if (PgAddress::IsServerAddress(location)) {
        QString why;
        if (!PgAddress::Parse(location, &why)) { // a password never reaches the settings
            m_result->setText(QStringLiteral("Адрес не подходит: %1").arg(why));
            return;
        }
    }
    QSettings settings;
    if (location == Register::DefaultLocation())
        settings.remove(LocationKey);
    else
        settings.setValue(LocationKey, location);
    settings.sync();
    OpenAppRegister(location);
    QDialog::accept();
}
