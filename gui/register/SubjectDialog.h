// The subject's card: name or code, birth year, sex and a note.
#pragma once

#include "register/StoredTest.h"

#include <QDialog>

namespace Ui {
class TFrmSubject;
}

class TFrmSubject : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSubject(QWidget* parent = nullptr);
    ~TFrmSubject() override;

    // Shows the subject's fields; a new subject has an empty name.
    void Load(const Subject& subject);
    // The fields as entered, over the rest of `subject` (id and created stay).
    Subject Entered(Subject subject) const;

    Ui::TFrmSubject* ui;

private:
    void NameChanged();
};
