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

    // Runs a file dialog, fitted into the screen first (FitFileDialog); the first chosen
    // file, or an empty string when cancelled.
    QString AskFileName(QFileDialog& dialog);

    // Lets the person choose and set up a printer; false when cancelled.
    virtual bool SetUpPrinter(QPrinter& printer, QWidget* parent);

    // A message box with the given icon and buttons; the button that closed it.
    virtual QMessageBox::StandardButton Message(QMessageBox::Icon icon, const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons, QWidget* parent);
};

// Qt's own file dialog, at the size it asks for where the screen holds it, else as large as
// the available area of the screen it opens on (its parent's), centred over its parent: at
// a scale of 2 on a laptop its type row and buttons would otherwise lie below the screen.
void FitFileDialog(QFileDialog& dialog);

// The Dialogs in use: the real ones unless a test installed others.
Dialogs& AppDialogs();

// Installs dialogs (not owned); nullptr goes back to the real ones.
void UseDialogs(Dialogs* dialogs);
