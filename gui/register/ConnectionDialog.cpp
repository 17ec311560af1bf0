/*
 * Lets the person choose where the register is, a local file or a PostgreSQL address, try the
 * place out and switch to it. Two radio buttons decide which field counts, and Location reads that
 * one for both the check and the acceptance. A check runs in a worker thread and is numbered, so
 * that only the latest answer, for the address still entered, is shown. A failed check is
 * remembered by its address and makes accept ask first; accept then stores the setting and opens
 * the register.
 */
#include "gui/register/ConnectionDialog.h"

#include "gui/common/Dialogs.h"
#include "gui/common/FailureMessage.h"
#include "gui/register/AppRegister.h"
#include "gui/register/DialogFit.h"
#include "register/PgAddress.h"
#include "settings/Settings.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

namespace {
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
    m_browse = new QPushButton(QStringLiteral("Обзор…"), this);
    m_browse->setObjectName(QStringLiteral("BtnBrowse"));
    m_serverButton = new QRadioButton(QStringLiteral("Общая картотека на сервере PostgreSQL"), this);
    m_serverButton->setObjectName(QStringLiteral("RadioServer"));
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("EditAddress"));
    m_address->setPlaceholderText(QStringLiteral("postgresql://пользователь@сервер:5432/база"));
    auto* passwordNote = new QLabel(
        QStringLiteral("Пароль здесь не вводится и нигде не сохраняется программой: его берёт драйвер PostgreSQL "
                       "из файла ~/.pgpass, переменной PGPASSFILE или PGPASSWORD либо из файла служб."),
        this);
    passwordNote->setObjectName(QStringLiteral("PasswordNote"));
    passwordNote->setWordWrap(true);
    passwordNote->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_check = new QPushButton(QStringLiteral("Проверить"), this);
    m_check->setObjectName(QStringLiteral("BtnCheck"));
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("CheckResult"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("Buttons"));

    // The dialog is never smaller than its wrapped texts need, so that no line is cut.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addWidget(m_localButton);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_browse);
    layout->addLayout(fileRow);
    layout->addWidget(m_serverButton);
    layout->addWidget(m_address);
    layout->addWidget(passwordNote);
    layout->addWidget(m_check, 0, Qt::AlignLeft);
    layout->addWidget(m_result);
    layout->addStretch();
    layout->addWidget(buttons);
    FitDialog(this, QSize(560, 0));

    // One button is enough to listen to: the two share a parent and exclude each other, so going
    // from one to the other toggles this one as well.
    connect(m_localButton, &QRadioButton::toggled, this, &ConnectionDialog::UpdateFields);
    connect(m_localButton, &QRadioButton::toggled, this, &ConnectionDialog::FieldsChanged);
    connect(m_file, &QLineEdit::textChanged, this, &ConnectionDialog::FieldsChanged);
    connect(m_address, &QLineEdit::textChanged, this, &ConnectionDialog::FieldsChanged);
    connect(m_check, &QPushButton::clicked, this, &ConnectionDialog::Check);
    connect(m_browse, &QPushButton::clicked, this, &ConnectionDialog::Browse);
    connect(buttons, &QDialogButtonBox::accepted, this, &ConnectionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConnectionDialog::reject);
    // The register in use, else the one the settings name.
    const QString inUse = AppRegisterLocation();
    // Filled in last, when the fields exist and their signals are connected.
    SetLocation(inUse.isEmpty() ? SavedLocation() : inUse);
}

void ConnectionDialog::Browse()
{
    QFileDialog dialog(this, QStringLiteral("Файл картотеки"));
    dialog.setObjectName(QStringLiteral("DlgRegisterFile"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile); // a new file becomes a new register
    dialog.setNameFilters({QStringLiteral("Картотека (*.sqlite)"), QStringLiteral("Все файлы (*)")});
    dialog.setDefaultSuffix(QStringLiteral("sqlite"));
    // The dialog starts in the folder of the path now in the field, if that folder exists, even
    // when the file itself does not.
    const QFileInfo current(m_file->text().trimmed());
    if (current.dir().exists())
        dialog.setDirectory(current.dir());
    const QString chosen = AppDialogs().AskFileName(dialog);
    // An empty name means the choice was cancelled, and the field keeps its text.
    if (chosen.isEmpty())
        return;
    m_file->setText(QDir::toNativeSeparators(chosen));
    m_localButton->setChecked(true);
}

// An empty setting stands for the default place; accept keeps to this by removing the setting when
// the default is chosen.
QString ConnectionDialog::SavedLocation()
{
    const QString saved = Settings::RegisterLocation.Value();
    return saved.isEmpty() ? Register::DefaultLocation() : saved;
}

void ConnectionDialog::SetLocation(const QString& location)
{
    const bool server = PgAddress::IsServerAddress(location);
    // The field of the kind not chosen is filled too: the default file beside a server address, an
    // empty address beside a file. Switching the radio button then never shows a leftover from
    // another location.
    m_file->setText(server ? Register::DefaultLocation() : location);
    m_address->setText(server ? location : QString());
    (server ? m_serverButton : m_localButton)->setChecked(true);
    m_result->clear();
    // Called outright because the signal may not come: at first neither button is checked, and
    // checking the server one does not toggle the local one.
    UpdateFields();
}

QString ConnectionDialog::Location() const
{
    // Trimmed here once, so that stray spaces matter neither to the check, nor to the comparison
    // with a failed address, nor to what is stored.
    return m_serverButton->isChecked() ? m_address->text().trimmed() : m_file->text().trimmed();
}

void ConnectionDialog::UpdateFields()
{
    m_file->setEnabled(m_localButton->isChecked());
    m_browse->setEnabled(m_localButton->isChecked());
    m_address->setEnabled(m_serverButton->isChecked());
}

void ConnectionDialog::FieldsChanged()
{
    // What was shown, or is being found out, was about another address.
    ++m_lastCheck;
    m_result->clear();
}

// Turns a check's outcome into one sentence. The failure comes first, since the other fields are
// worth reading only after a success; a server without a register (schema version 0) and a file
// that does not exist yet both count as successes.
QString ConnectionDialog::Describe(const LocationCheck& check, const QString& location)
{
    if (!check.ok)
        return FailureMessage(QStringLiteral("Не удалось подключиться"), check.failure, location);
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
    // A reason given along with success means that the file opens for reading only.
    return check.reason.isEmpty() ? QStringLiteral("Файл картотеки открывается.")
                                  : FailureMessage(QStringLiteral("Файл открывается только для чтения"),
                                                   FailureOfReason(check.reason), location);
}

void ConnectionDialog::Check()
{
    const QString location = Location();
    // The number stays with this check: if it is 4 and the button is pressed again, the latest
    // becomes 5, and the answer of 4 is dropped when it comes.
    const int number = ++m_lastCheck;
    m_result->setText(QStringLiteral("Проверка…"));
    // The connection is made and closed in a thread of its own, so that a server that does
    // not answer keeps the dialog alive for those seconds; "Проверить" stays usable, and
    // pressed again (on another address, say) starts a check that replaces this one.
    auto result = std::make_shared<LocationCheck>();
    QThread* worker = QThread::create([location, result] { *result = CheckRegisterLocation(location); });
    // The thread has no parent and deletes itself when done, so closing the dialog does not wait
    // for a slow server.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // With the dialog as context this runs in the dialog's thread, and not at all once the dialog
    // is gone. It comes after the worker has finished writing, so the result needs no lock, and
    // the shared pointer keeps it alive until both sides have let go.
    connect(worker, &QThread::finished, this, [this, result, location, number] {
        if (number != m_lastCheck || location != Location())
            return;
        const QString text = Describe(*result, location);
        // A success wipes an earlier failure, so accept has nothing to ask.
        m_failedCheck = result->ok ? QString() : location;
        m_failedCheckText = result->ok ? QString() : text;
        m_result->setText(text);
        emit checked(text);
    });
    worker->start();
}

// Each early return leaves the dialog open with the settings and the register in use untouched.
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
            m_result->setText(FailureMessage(QStringLiteral("Адрес не подходит"), FailureOfReason(why), location));
            return;
        }
    }
    // An address "Проверить" has just rejected is taken only when the person insists.
    if (!m_failedCheck.isEmpty() && m_failedCheck == location) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Подключение картотеки"),
                        QStringLiteral("Проверка этого адреса не удалась:\n%1\n\nВсё равно подключить эту картотеку? "
                                       "Пока она недоступна, тесты сохраняются на этом компьютере и отправляются "
                                       "позже.").arg(m_failedCheckText),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("DlgConfirmFailedCheck"));
        // "No" is the default, so that pressing Enter does not connect a place that failed;
        // anything but an explicit "Yes" goes back to the dialog.
        box.setDefaultButton(QMessageBox::No);
        if (AppDialogs().Exec(box) != QMessageBox::Yes)
            return;
    }
    QSettings settings;
    // The default is kept as the absence of a setting, so SavedLocation goes on asking Register
    // for it.
    if (location == Register::DefaultLocation())
        Settings::RegisterLocation.Remove(settings);
    else
        Settings::RegisterLocation.Store(settings, location);
    // Written out before the register is opened, so the choice is kept however the opening ends.
    settings.sync();
    OpenAppRegister(location);
    // The dialog closes whether or not the register could be opened; AppRegisterProblem has the
    // reason if it could not.
    QDialog::accept();
}
