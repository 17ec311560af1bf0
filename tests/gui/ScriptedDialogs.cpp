/*
 * Plays the person at modal dialogs: Exec records the dialog's name, takes the front answer queued
 * under it and returns that answer's result code. The free functions build such answers as
 * closures, run later on the dialog's own widgets. Exec and Message also hand their texts to Keep,
 * which appends them to the process's file. Tests queue answers before a dialog opens and read ran
 * and messages afterwards.
 */
#include "tests/gui/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Appends what a dialog showed to this process's file in TINTORAL_SHOWN_TEXTS.
void Keep(const QString& dialog, const QString& title, const QString& text)
{
    static const QString folder = qEnvironmentVariable("TINTORAL_SHOWN_TEXTS");
    if (folder.isEmpty() || text.isEmpty())
        return;
    // Built once, at the first text kept, and left open; the process id in the name keeps parallel
    // tests out of each other's file.
    static QFile file(QDir(folder).filePath(
        QStringLiteral("%1-%2.jsonl").arg(QFileInfo(QCoreApplication::applicationFilePath()).baseName()).arg(QCoreApplication::applicationPid())));
    if (!file.isOpen() && !file.open(QIODevice::Append | QIODevice::Text))
        qFatal("cannot write %s: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
    const QJsonObject line{{QStringLiteral("program"), QCoreApplication::applicationName()},
                           {QStringLiteral("dialog"), dialog},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("text"), text}};
    file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    // Flushed per line so the texts are on disk even if a later qFatal aborts the test.
    file.flush();
}

} // namespace

int ScriptedDialogs::Exec(QDialog& dialog)
{
    ran.append(dialog.objectName());
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        Keep(box->objectName(), box->windowTitle(), box->text());
        Keep(box->objectName(), box->windowTitle(), box->informativeText());
    }
    QList<Answer>& answers = m_answers[dialog.objectName()];
    if (answers.isEmpty()) {
        dialog.reject();
        return dialog.result();
    }
    // Removed before it runs, so an Exec nested in the answer gets the next one. The reference is
    // not used afterwards, as a nested lookup may insert into the hash and move the lists.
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
    Keep(QStringLiteral("Message"), title, text);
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

// The dialog must be a QMessageBox with Yes and No buttons, since the cast is unchecked; asked is
// kept as a pointer and must outlive the answer.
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
            // selectNameFilter emits no filterSelected itself, so slots on that signal would miss
            // the choice.
            emit files.filterSelected(nameFilter);
        }
        files.selectFile(name);
        files.setResult(QDialog::Accepted); // as its Save button leaves it, less the overwrite question
        return files.result();
    };
}
