#include "gui/register/SubjectDialog.h"

#include "ui_SubjectDialog.h"

#include <QPushButton>

TFrmSubject::TFrmSubject(QWidget* parent) : QDialog(parent), ui(new Ui::TFrmSubject)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FrmSubject"));
    ui->Name->setMaxLength(200);
    connect(ui->Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->Name, &QLineEdit::textChanged, this, &TFrmSubject::NameChanged);
}

TFrmSubject::~TFrmSubject() { delete ui; }

void TFrmSubject::Load(const Subject& subject)
{
    setWindowTitle(subject.id ? QStringLiteral("Испытуемый") : QStringLiteral("Новый испытуемый"));
    ui->Name->setText(subject.name);
    ui->BirthYear->setValue(subject.birthYear.value_or(ui->BirthYear->minimum()));
    ui->Sex->setCurrentIndex(subject.sex == QStringLiteral("м") ? 1 : subject.sex == QStringLiteral("ж") ? 2 : 0);
    ui->Note->setPlainText(subject.note);
    ui->Name->setFocus();
    NameChanged();
}

Subject TFrmSubject::Entered(Subject subject) const
{
    subject.name = ui->Name->text().trimmed();
    const int year = ui->BirthYear->value();
    subject.birthYear = year == ui->BirthYear->minimum() ? std::nullopt : std::optional<int>(year);
    subject.sex = ui->Sex->currentIndex() == 0 ? QString() : ui->Sex->currentText();
    subject.note = ui->Note->toPlainText();
    return subject;
}

void TFrmSubject::NameChanged()
{
    ui->Buttons->button(QDialogButtonBox::Ok)->setEnabled(!ui->Name->text().trimmed().isEmpty());
}
