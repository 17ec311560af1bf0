/*
 * Wraps modal dialogs behind a replaceable object. File, printer and message dialogs all run
 * through the virtual Exec, so overriding that one method intercepts them too, unless the more
 * specific virtual is itself overridden.
 */
#include "gui/common/Dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QPrintDialog>

namespace {

Dialogs RealDialogs;
Dialogs* Current = &RealDialogs;

} // namespace

int Dialogs::Exec(QDialog& dialog) { return dialog.exec(); }

QString Dialogs::AskFileName(QFileDialog& dialog)
{
    // Cancelling and accepting without a selection both give an empty string, so callers need one
    // check.
    if (Exec(dialog) != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

bool Dialogs::SetUpPrinter(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    return Exec(dialog) == QDialog::Accepted;
}

QMessageBox::StandardButton Dialogs::Message(QMessageBox::Icon icon, const QString& title, const QString& text,
                                             QMessageBox::StandardButtons buttons, QWidget* parent)
{
    QMessageBox box(icon, title, text, buttons, parent);
    return QMessageBox::StandardButton(Exec(box));
}

Dialogs& AppDialogs() { return *Current; }

// The pointer is never null, which lets AppDialogs dereference it unchecked.
void UseDialogs(Dialogs* dialogs) { Current = dialogs ? dialogs : &RealDialogs; }
