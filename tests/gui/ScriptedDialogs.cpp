#include "tests/gui/ScriptedDialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

int ScriptedDialogs::Exec(QDialog& dialog)
{
    ran.append(dialog.objectName());
    QList<Answer>& answers = m_answers[dialog.objectName()];
    if (answers.isEmpty()) {
        dialog.reject();
        return dialog.result();
    }
    return answers.takeFirst()(dialog);
}

bool ScriptedDialogs::SetUpPrinter(QPrinter& printer, QWidget*)
{
    return !printSetups.isEmpty() && printSetups.takeFirst()(printer);
}

QMessageBox::StandardButton ScriptedDialogs::Message(QMessageBox::Icon, const QString& title, const QString& text,
                                                     QMessageBox::StandardButtons, QWidget*)
{
    messages.append({title, text});
    return QMessageBox::Ok;
}

ScriptedDialogs::Answer Click(const QString& button)
{
    return [button](QDialog& dialog) {
        QPushButton* target = dialog.findChild<QPushButton*>(button);
        if (!target)
            qFatal("the dialog %s has no button %s", qPrintable(dialog.objectName()), qPrintable(button));
        target->click();
        return dialog.result();
    };
}

ScriptedDialogs::Answer Reply(bool yes, QStringList* asked)
{
    return [yes, asked](QDialog& dialog) {
        auto& box = static_cast<QMessageBox&>(dialog);
        asked->append(box.text());
        box.button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        return box.result();
    };
}

ScriptedDialogs::Answer Close()
{
    return [](QDialog& dialog) {
        dialog.reject();
        return dialog.result();
    };
}

ScriptedDialogs::Answer Visit(std::function<void()> action)
{
    return [action = std::move(action)](QDialog& dialog) {
        action();
        dialog.reject();
        return dialog.result();
    };
}

ScriptedDialogs::Answer ChooseFile(const QString& name, const QString& nameFilter)
{
    return [name, nameFilter](QDialog& dialog) {
        auto& files = static_cast<QFileDialog&>(dialog);
        if (!nameFilter.isEmpty()) {
            // What the dialog does when a person picks the type in its list.
            files.selectNameFilter(nameFilter);
            emit files.filterSelected(nameFilter);
        }
        files.selectFile(name);
        files.setResult(QDialog::Accepted); // as its Save button leaves it, less the overwrite question
        return files.result();
    };
}
