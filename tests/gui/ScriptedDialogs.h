// Dialogs for the window tests: each modal dialog takes its next scripted answer at once,
// acting on the dialog as a person would; a dialog without one is cancelled. Messages are
// recorded instead of shown; with TINTORAL_SHOWN_TEXTS naming a folder, every message and
// message box text shown is also written there (one JSON line each, a file per process)
// for window_texts_check, which reads what all the window tests showed.
#pragma once

#include "gui/common/Dialogs.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ScriptedDialogs : public Dialogs {
public:
    using Answer = std::function<int(QDialog&)>;

    struct Shown {
        QString title;
        QString text;
    };

    ScriptedDialogs() { UseDialogs(this); }
    ~ScriptedDialogs() override { UseDialogs(nullptr); }

    // The next answers of the dialog with this object name.
    void Script(const QString& dialog, QList<Answer> answers) { m_answers[dialog] = std::move(answers); }
    bool Scripted(const QString& dialog) const { return !m_answers.value(dialog).isEmpty(); }

    int Exec(QDialog& dialog) override;
    bool SetUpPrinter(QPrinter& printer, QWidget* parent) override;
    QMessageBox::StandardButton Message(QMessageBox::Icon icon, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons, QWidget* parent) override;

    QList<std::function<bool(QPrinter&)>> printSetups; // false: the person cancels
    QStringList ran;                                    // object names of the dialogs run, in order
    QList<Shown> messages;                              // message boxes, in order

private:
    QHash<QString, QList<Answer>> m_answers;
};

// Clicks the named button of the dialog.
ScriptedDialogs::Answer Click(const QString& button);
// Answers a yes/no question (a QMessageBox) "Да" or "Нет", noting its text in `asked`.
ScriptedDialogs::Answer Reply(bool yes, QStringList* asked);
// Closes the dialog without any of its buttons.
ScriptedDialogs::Answer Close();
// Runs the action while the dialog is "open", then closes it.
ScriptedDialogs::Answer Visit(std::function<void()> action);
// In a file dialog: picks the file type (when given), types the name and accepts.
ScriptedDialogs::Answer ChooseFile(const QString& name, const QString& nameFilter = {});
