// "Экспорт…" of the register window: the format, the header language and which tests go.
#pragma once

#include "register/Export.h"

#include <QDialog>

class QRadioButton;

class TDlgExport : public QDialog {
    Q_OBJECT
public:
    // `selected`: how many tests are selected in the list; with none, "the selection" is off.
    TDlgExport(int selected, QWidget* parent = nullptr);

    ExportOptions Options() const;
    bool SelectionOnly() const;

    QRadioButton* RbCsv;
    QRadioButton* RbJsonl;
    QRadioButton* RbEnglish;
    QRadioButton* RbRussian;
    QRadioButton* RbAll;
    QRadioButton* RbSelection;
};
