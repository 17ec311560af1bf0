// Every modal moment of the windows goes through one Dialogs object: running a dialog,
// asking for a file name, setting up a printer, a message box. The application's runs the
// real dialogs and waits for the person; a test installs its own, which answers at once
// by acting on the dialog as a person would (clicking its buttons, choosing a file).
#pragma once

#include <QMessageBox>
#include <QString>

class QDialog;
class QFileDialog;
class QPrinter;
class QWidget;

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Runs the dialog modally and returns its result (QDialog::Accepted, Rejected or the
    // code its done() was given).
    virtual int Exec(QDialog& dialog);

    // Runs a file dialog; the first chosen file, or an empty string when cancelled.
    QString AskFileName(QFileDialog& dialog);

    // Lets the person choose and set up a printer; false when cancelled.
    virtual bool SetUpPrinter(QPrinter& printer, QWidget* parent);

    // A message box with the given icon and buttons; the button that closed it.
    virtual QMessageBox::StandardButton Message(QMessageBox::Icon icon, const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons, QWidget* parent);
};

// The Dialogs in use: the real ones unless a test installed others.
Dialogs& AppDialogs();

// Installs dialogs (not owned); nullptr goes back to the real ones.
void UseDialogs(Dialogs* dialogs);
