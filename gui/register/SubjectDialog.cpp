#include "gui/register/SubjectDialog.h"

#include "ui_SubjectDialog.h"

#include <QPushButton>

SubjectDialog::SubjectDialog(QWidget* parent) : QDialog(parent), m_ui(new Ui::SubjectDialog)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmSubject"));
    m_ui->Name->setMaxLength(200);
    connect(m_ui->Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_ui->Name, &QLineEdit::textChanged, this, &SubjectDialog::NameChanged);
}

SubjectDialog::~SubjectDialog() = default;

void SubjectDialog::Load(const Subject& subject)
{
    setWindowTitle(subject.id ? QStringLiteral("Испытуемый") : QStringLiteral("Новый испытуемый"));
    m_ui->Name->setText(subject.name);
    m_ui->BirthYear->setValue(subject.birthYear.value_or(m_ui->BirthYear->minimum()));
    m_ui->Sex->setCurrentIndex(subject.sex == QStringLiteral("м") ? 1 : subject.sex == QStringLiteral("ж") ? 2 : 0);
    m_ui->Note->setPlainText(subject.note);
    m_ui->Name->setFocus();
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
    m_ui->Buttons->button(QDialogButtonBox::Ok)->setEnabled(!m_ui->Name->text().trimmed().isEmpty());
}
