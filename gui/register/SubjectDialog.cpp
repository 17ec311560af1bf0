/*
 * Turns a Subject into form fields and back. Load fills the fields, and Entered lays their
 * contents over a Subject given by the caller, so whatever has no field passes through unchanged.
 * The name rule is applied twice: NameChanged shows it while typing, through the OK button and the
 * warning, and accept enforces it for each way of confirming. The dialog stores nothing itself;
 * the caller takes the result from Entered.
 */
#include "gui/register/SubjectDialog.h"

#include "gui/register/DialogFit.h"

#include "ui_SubjectDialog.h"

#include <QPushButton>
#include <QShortcut>

SubjectDialog::SubjectDialog(QWidget* parent) : QDialog(parent), m_ui(new Ui::SubjectDialog)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmSubject"));
    // Tab and Shift+Tab leave the note for the next field, as in every other field.
    m_ui->Note->setTabChangesFocus(true);
    // Ctrl+Enter confirms from any field, the note included.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        // Qt tells the main keyboard's Return from the keypad's Enter, hence two shortcuts. They
        // call accept directly and so bypass a disabled OK button, which is why accept checks the
        // name itself.
        auto* confirm = new QShortcut(keys, this);
        connect(confirm, &QShortcut::activated, this, &SubjectDialog::accept);
    }
    m_ui->NameLimit->setText(QStringLiteral("Имя длиннее %1 знаков не сохраняется: сократите его.").arg(MaxNameLength));
    m_ui->NameLimit->hide();
    connect(m_ui->Buttons, &QDialogButtonBox::accepted, this, &SubjectDialog::accept);
    connect(m_ui->Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui->Name, &QLineEdit::textChanged, this, &SubjectDialog::NameChanged);
    FitDialog(this, size());
}

SubjectDialog::~SubjectDialog() = default;

void SubjectDialog::Load(const Subject& subject)
{
    setWindowTitle(subject.id ? QStringLiteral("Испытуемый") : QStringLiteral("Новый испытуемый"));
    m_ui->Name->setText(subject.name);
    // The lowest value of the year field stands for no year, and Entered turns it back into
    // nullopt; that value can therefore not be used as a real birth year.
    m_ui->BirthYear->setValue(subject.birthYear.value_or(m_ui->BirthYear->minimum())); // "не указан"
    // Any other text, the empty one included, selects entry 0. Entered stores the text of entries
    // 1 and 2, so these must read exactly "м" and "ж" for a saved card to load again.
    m_ui->Sex->setCurrentIndex(subject.sex == QStringLiteral("м") ? 1 : subject.sex == QStringLiteral("ж") ? 2 : 0);
    m_ui->Note->setPlainText(subject.note);
    m_ui->Name->setFocus();
    // Needed besides the textChanged connection: setting an empty name on an already empty field
    // emits no signal, and OK would keep its earlier state for a new subject.
    NameChanged();
}

Subject SubjectDialog::Entered(Subject subject) const
{
    subject.name = m_ui->Name->text().trimmed();
    const int year = m_ui->BirthYear->value();
    subject.birthYear = year == m_ui->BirthYear->minimum() ? std::nullopt : std::optional<int>(year);
    subject.sex = m_ui->Sex->currentIndex() == 0 ? QString() : m_ui->Sex->currentText();
    subject.note = m_ui->Note->toPlainText();
    return subject;
}

void SubjectDialog::NameChanged()
{
    const QString name = m_ui->Name->text().trimmed();
    // Measured after trimming, as Entered stores it, so outer spaces do not count: 200 characters
    // pass and 201 are refused.
    const bool tooLong = name.size() > MaxNameLength;
    m_ui->NameLimit->setVisible(tooLong);
    m_ui->Buttons->button(QDialogButtonBox::Ok)->setEnabled(!name.isEmpty() && !tooLong);
}

void SubjectDialog::accept()
{
    const QString name = m_ui->Name->text().trimmed();
    if (name.isEmpty() || name.size() > MaxNameLength) {
        m_ui->Name->setFocus();
        return;
    }
    QDialog::accept();
}
