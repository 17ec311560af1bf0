/*
 * Edits one subject in a dialog and gives the result back as a Subject. Load fills the fields;
 * Entered reads them back over a given subject, and EnteredName runs the same conversion to get
 * the name alone. Each change in a name field goes through NameChanged, which decides whether OK
 * is enabled, while the birth date drives the year field. The minimum date and the minimum year
 * stand for "not known" both when loading and when reading back.
 */
#include "gui/register/SubjectDialog.h"

#include "gui/register/DialogFit.h"

#include "ui_SubjectDialog.h"

#include <QCompleter>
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
        // The shortcut calls accept directly, past a disabled OK button, which is why accept
        // checks the name again. Return and the keypad's Enter are separate keys in Qt, hence two
        // shortcuts.
        auto* confirm = new QShortcut(keys, this);
        connect(confirm, &QShortcut::activated, this, &SubjectDialog::accept);
    }
    m_ui->NameLimit->setText(QStringLiteral("Имя длиннее %1 знаков не сохраняется: сократите его.").arg(MaxNameLength));
    m_ui->NameLimit->hide();
    connect(m_ui->Buttons, &QDialogButtonBox::accepted, this, &SubjectDialog::accept);
    connect(m_ui->Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    for (QLineEdit* field : {m_ui->Name, m_ui->Surname, m_ui->FirstName, m_ui->Patronymic})
        connect(field, &QLineEdit::textChanged, this, &SubjectDialog::NameChanged);
    connect(m_ui->BirthDate, &QDateEdit::dateChanged, this, &SubjectDialog::BirthDateChanged);
    FitDialog(this, size());
}

SubjectDialog::~SubjectDialog() = default;

void SubjectDialog::SetKnownGroups(const QStringList& groups)
{
    // The groups already in the register are offered as one types the last of the list.
    auto* completer = new QCompleter(groups, m_ui->Groups);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    m_ui->Groups->setCompleter(groups.isEmpty() ? nullptr : completer);
}

void SubjectDialog::Load(const Subject& subject)
{
    setWindowTitle(subject.id ? QStringLiteral("Испытуемый") : QStringLiteral("Новый испытуемый"));
    // A subject with any part of a name gets an empty code field, since the name is made from the
    // parts again; otherwise the stored name is shown as the code.
    const bool parts = !subject.surname.isEmpty() || !subject.firstName.isEmpty() || !subject.patronymic.isEmpty();
    m_ui->Surname->setText(subject.surname);
    m_ui->FirstName->setText(subject.firstName);
    m_ui->Patronymic->setText(subject.patronymic);
    m_ui->Name->setText(parts ? QString() : subject.name);
    m_ui->BirthDate->setDate(subject.birthDate.value_or(m_ui->BirthDate->minimumDate())); // "не указана"
    m_ui->BirthYear->setValue(subject.birthYear.value_or(m_ui->BirthYear->minimum()));    // "не указан"
    // Entered stores the text of the chosen item, so items 1 and 2 have to read "м" and "ж" for
    // Load to find them again. Any other value shows as item 0, which is read back as an empty
    // string.
    m_ui->Sex->setCurrentIndex(subject.sex == QStringLiteral("м") ? 1 : subject.sex == QStringLiteral("ж") ? 2 : 0);
    m_ui->Education->setText(subject.education);
    m_ui->Occupation->setText(subject.occupation);
    m_ui->Referral->setText(subject.referral);
    m_ui->Groups->setText(subject.groups.join(QStringLiteral(", ")));
    m_ui->Note->setPlainText(subject.note);
    (parts || subject.name.isEmpty() ? m_ui->Surname : m_ui->Name)->setFocus();
    // The change signals stay silent when a field is set to the value it already has, as with a
    // new subject in a fresh dialog, so both states are brought up to date here.
    NameChanged();
    BirthDateChanged();
}

Subject SubjectDialog::Entered(Subject subject) const
{
    subject.surname = m_ui->Surname->text().trimmed();
    subject.firstName = m_ui->FirstName->text().trimmed();
    subject.patronymic = m_ui->Patronymic->text().trimmed();
    subject.name = m_ui->Name->text().trimmed();
    // The order matters: SubjectDisplayName works from `subject`, so the parts and the code are
    // put there first, and its result then replaces the code.
    subject.name = SubjectDisplayName(subject);
    const QDate date = m_ui->BirthDate->date();
    subject.birthDate = date == m_ui->BirthDate->minimumDate() ? std::nullopt : std::optional<QDate>(date);
    const int year = m_ui->BirthYear->value();
    // A known date overrides the year field: 12.05.1980 gives 1980 whatever the field holds.
    subject.birthYear = subject.birthDate ? subject.birthDate->year()
                        : year == m_ui->BirthYear->minimum() ? std::optional<int>()
                                                               : std::optional<int>(year);
    subject.sex = m_ui->Sex->currentIndex() == 0 ? QString() : m_ui->Sex->currentText();
    subject.education = m_ui->Education->text().trimmed();
    subject.occupation = m_ui->Occupation->text().trimmed();
    subject.referral = m_ui->Referral->text().trimmed();
    subject.groups.clear();
    // "а, ,б" gives "а" and "б": a piece of spaces alone passes SkipEmptyParts and is dropped once
    // trimmed. A comma separates, so a group's name cannot contain one.
    for (const QString& group : m_ui->Groups->text().split(u',', Qt::SkipEmptyParts))
        if (!group.trimmed().isEmpty())
            subject.groups.append(group.trimmed());
    subject.note = m_ui->Note->toPlainText();
    return subject;
}

QString SubjectDialog::EnteredName() const { return Entered(Subject{}).name.trimmed(); }

void SubjectDialog::NameChanged()
{
    // With any part of the name filled, the parts make the name; the code field is for a
    // subject without one.
    const bool parts = !m_ui->Surname->text().trimmed().isEmpty() || !m_ui->FirstName->text().trimmed().isEmpty()
                       || !m_ui->Patronymic->text().trimmed().isEmpty();
    m_ui->Name->setEnabled(!parts);
    m_ui->Name->setToolTip(parts ? QStringLiteral("Имя составлено из фамилии, имени и отчества: код не нужен")
                                 : QString());
    const QString name = EnteredName();
    // A length of 200 passes; 201 shows the notice and disables OK.
    const bool tooLong = name.size() > MaxNameLength;
    m_ui->NameLimit->setVisible(tooLong);
    m_ui->Buttons->button(QDialogButtonBox::Ok)->setEnabled(!name.isEmpty() && !tooLong);
}

void SubjectDialog::BirthDateChanged()
{
    // A full date gives the year; the year alone is for a subject whose date is not known.
    const QDate date = m_ui->BirthDate->date();
    // Going back to the minimum date opens the year field again with the last date's year still in
    // it.
    const bool known = date != m_ui->BirthDate->minimumDate();
    if (known)
        m_ui->BirthYear->setValue(date.year());
    m_ui->BirthYear->setEnabled(!known);
}

void SubjectDialog::accept()
{
    const QString name = EnteredName();
    if (name.isEmpty() || name.size() > MaxNameLength) {
        m_ui->Surname->setFocus();
        return;
    }
    QDialog::accept();
}
