// The register window ("Картотека"): subjects on the left with a search field, the
// selected subject's tests on the right, newest first; new and edited subjects, a test
// started for a subject, stored tests opened in the results window, assigned, deleted,
// and a copy of the whole register.
#pragma once

#include "register/StoredTest.h"

#include <QDialog>

#include <memory>
#include <optional>

class QAction;
class Register;
class ReportWindow;
class ScreenFit;
class SubjectListModel;
class TestListModel;

namespace Ui {
class RegisterWindow;
}

class RegisterWindow : public QDialog {
    Q_OBJECT
public:
    // Stored tests open in `report`, the application's results window.
    RegisterWindow(ReportWindow& report, QWidget* parent = nullptr);
    ~RegisterWindow() override;

    // Shows the application's register modally; returns the subject to start a test for
    // when the person chose "Начать тест", else nullopt.
    std::optional<qint64> Run();

    // Reads the lists again from the application's register (or shows why it cannot).
    void Reload();

    // The subject list's selection: nullopt for "Без имени" (or nothing selected).
    std::optional<qint64> SelectedSubject() const;
    bool IsWithoutSubjectSelected() const;
    // Selects the list entry of this subject (nullopt: "Без имени"); false when not listed.
    bool SelectSubject(std::optional<qint64> subjectId);
    void SelectSubjectRow(int row);
    int CurrentSubjectRow() const;          // -1: none
    QStringList ListedSubjects() const;     // as the list shows them
    QString SelectedSubjectName() const;    // "Без имени" when none

    TestListModel* Tests() const { return m_tests; }

    static constexpr int SubjectIdRole = Qt::UserRole;      // qint64, or invalid for "Без имени"
    static const QString WithoutSubject;                    // "Без имени"

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // What the actions do; the actions keep their designed names (NewSubject, …, Export).
    void NewSubjectClick();
    void EditSubjectClick();
    void DeleteSubjectClick();
    void StartTestClick();
    void OpenTestClick();
    void AssignTestClick();
    void DeleteTestClick();
    void SaveCopyClick();
    // The dynamics, comparison and export (RegisterAnalysis.cpp).
    void DynamicsClick();
    void CompareClick();
    void ExportClick();

    void AddAnalysisActions();
    void UpdateAnalysisActions();
    QList<QUuid> SelectedTests() const;
    void FillSubjects();
    // Lists the subjects matching the search, selecting `wanted` (a subject id, or an
    // invalid QVariant for "Без имени") when listed.
    void FillSubjectsSelecting(std::optional<QVariant> wanted);
    void ShowSubject();
    void UpdateActions();
    void ShowProblem(const QString& text);
    std::optional<QUuid> SelectedTest() const;
    QString TestDescription(int row) const;
    bool Writable() const;

    std::unique_ptr<Ui::RegisterWindow> m_ui;
    ReportWindow& m_report;
    QAction* m_dynamics = nullptr; // "Динамика": a subject with two or more tests
    QAction* m_compare = nullptr;  // "Сравнить": two selected tests
    QAction* m_export = nullptr;   // "Экспорт…": all tests or the selection
    ScreenFit* m_fit;
    Register* m_register = nullptr;
    SubjectListModel* m_subjects;
    TestListModel* m_tests;
    std::optional<qint64> m_startFor;
    bool m_filling = false;
};
