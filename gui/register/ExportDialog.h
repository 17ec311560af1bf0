// "Экспорт…" of the register window: the format, the header language and which tests go.
#pragma once

#include "register/Export.h"

#include <QDialog>

class QRadioButton;

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    // `selected`: how many tests are selected in the list; with none, "the selection" is off.
    ExportDialog(int selected, QWidget* parent = nullptr);

    ExportOptions Options() const;
    bool SelectionOnly() const;

private:
    // Their object names are the designed ones: RbCsv, RbJsonl, RbEnglish, RbRussian, RbAll, RbSelection.
    QRadioButton* m_csv;
    QRadioButton* m_russianCsv; // RbCsvRussian
    QRadioButton* m_xlsx;       // RbXlsx
    QRadioButton* m_jsonLines;
    QRadioButton* m_english;
    QRadioButton* m_russian;
    QRadioButton* m_all;
    QRadioButton* m_selection;
};
