// The subject's card: surname, first name and patronymic (or a code for a subject without a
// name), date or year of birth, sex, education, occupation, the reason for referral, the
// groups (named, comma-separated) and a note.
#pragma once

#include "register/StoredTest.h"

#include <QDialog>

#include <memory>

namespace Ui {
class SubjectDialog;
}

class SubjectDialog : public QDialog {
    Q_OBJECT
public:
    explicit SubjectDialog(QWidget* parent = nullptr);
    ~SubjectDialog() override;

    // The groups the register knows, offered while the groups are typed.
    void SetKnownGroups(const QStringList& groups);
    // Shows the subject's fields; a new subject has an empty name.
    void Load(const Subject& subject);
    // The fields as entered, over the rest of `subject` (id and created stay).
    Subject Entered(Subject subject) const;

    // The name as the fields make it: the parts joined, else the code.
    QString EnteredName() const;

    // The longest name or code the register keeps; a longer one is refused with this named.
    static constexpr int MaxNameLength = 200;

    // OK and Ctrl+Enter: only with a name within the limit.
    void accept() override;

private:
    void NameChanged();
    void BirthDateChanged();

    std::unique_ptr<Ui::SubjectDialog> m_ui;
};
