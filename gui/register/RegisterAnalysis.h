// The register window's view of change: a subject's dynamics ("Динамика"), two selected
// tests compared ("Сравнить") and the export of all tests or the selection ("Экспорт…").
// The register window owns it and places its three actions in its menus and toolbar.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QAction;
class QTableView;
class QWidget;
class ReportWindow;

class RegisterAnalysis : public QObject {
public:
    // What it reads of the register window: the window itself (the parent of its actions,
    // views and dialogs), the table of the selected subject's tests (a TestListModel), the
    // selected subject (none for "Без имени" or no selection) and the name shown for it, and
    // the window's status line. Stored tests open in `report`, the results window.
    struct Window {
        QWidget* window;
        QTableView* tests;
        ReportWindow& report;
        std::function<std::optional<qint64>()> subject;
        std::function<QString()> subjectName;
        std::function<void(const QString&)> status;
    };
    explicit RegisterAnalysis(Window window);

    // Object names Dynamics, Compare and Export; Ctrl+E exports.
    QAction* DynamicsAction() const { return m_dynamics; }
    QAction* CompareAction() const { return m_compare; }
    QAction* ExportAction() const { return m_export; }

    // Enables each action for the register, subject and selection shown now: the dynamics
    // for a subject with two or more tests, the comparison for two selected tests, the
    // export whenever a register is open.
    void UpdateActions();

private:
    void DynamicsClick();
    void CompareClick();
    void ExportClick();
    QList<QUuid> SelectedTests() const;

    Window m_window;
    QAction* m_dynamics;
    QAction* m_compare;
    QAction* m_export;
};
