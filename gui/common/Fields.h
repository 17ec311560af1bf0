// The small parts the dialogs build their forms of.
#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

// A line to type in, with `hint` shown while it is empty and a button that clears it; `label`
// names it (Alt with the label's letter goes to it).
QLineEdit* NewClearableLine(const QString& objectName, const QString& hint, QLabel* label, QWidget* parent);
