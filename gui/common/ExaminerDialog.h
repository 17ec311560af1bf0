// The examiner setting: the psychologist's name that every protocol prints under
// "Психолог", set once for the application.
#pragma once

#include <QDialog>

class QLineEdit;
class ScreenFit;

class ExaminerDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExaminerDialog(QWidget* parent = nullptr);

    // Shows the setting, lets the person change it, and keeps it when they accept; true
    // when it was changed.
    bool Edit();

private:
    QLineEdit* m_name;
    ScreenFit* m_fit;
};
