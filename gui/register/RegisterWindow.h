// The register window ("Картотека"): subjects on the left with a search field, the
// selected subject's tests on the right, newest first, and the details of the selected
// test below them; new and edited subjects, a test started for a subject, stored tests
// opened in the results window, assigned, deleted, their protocols saved, and a copy of
// the whole register. It is not modal: the main window stays usable beside it.
#pragma once

#include "register/StoredTest.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QStatusBar;
class Register;
class RegisterAnalysis;
class ReportWindow;
class ScreenFit;
class SubjectListModel;
class TestListModel;

namespace Ui {
class RegisterWindow;
}

// What the register window's sources share: how it counts tests ("1 тест", "3 теста",
// "11 тестов"), and its yes/no question (DlgConfirm), whose safe answer, no, is the default.
QString TestCount(qint64 n);
bool Confirm(QWidget* parent, const QString& text);

class RegisterWindow : public QDialog {
    Q_OBJECT
public:
    // Stored tests open in `report`, the application's results window.
    RegisterWindow(ReportWindow& report, QWidget* parent = nullptr);
    ~RegisterWindow() override;

    // Shows the application's register, read afresh, and brings the window forward.
    void ShowWindow();

    // Reads the lists again from the application's register (or shows why it cannot).
    void Reload();
    // Reads the lists again while the window is shown, keeping what is selected: what the
    // session's signals do when a test is stored here or by another program.
    void Refresh();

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

    // The status line's last message ("Протокол сохранён: …").
    QString StatusText() const;

    static const QString WithoutSubject;                    // "Без имени"
    // The group filter's first entry: subjects of every group and of none.
    static const QString AllGroups;

signals:
    // "Начать тест" for this subject: the window hides and the main window takes over.
    void startTestRequested(qint64 subjectId);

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
    // The protocols of the selected tests into one file (RegisterWindowProtocol.cpp).
    void ProtocolClick();

    // The menus, their shortcuts and the toolbar: every action of the window, in one place.
    void BuildMenusAndToolbar();
    QList<QUuid> SelectedTests() const;
    void FillSubjects();
    // Lists the subjects matching the search, selecting `wanted` (a subject id, or an
    // invalid QVariant for "Без имени") when listed.
    void FillSubjectsSelecting(std::optional<QVariant> wanted);
    // Fills the group filter from the register; the group chosen, empty for everyone.
    QString FillGroups();
    void ShowSubject();
    void UpdateActions();
    void ShowProblem(const QString& text);
    // A register failure in the error box, in Russian, naming the register in use.
    void ShowRegisterError(const QString& what = {});
    // What the selection names, read again from the register; none selected gives nothing.
    // One gone since the list was read (or that could not be read) is told, gone or the
    // register's failure, and the list it was in read again.
    std::optional<Subject> ReadSelectedSubject();
    // The subject card filled in from `shown`: what was entered, or nothing when the card
    // was closed or left without a name.
    std::optional<Subject> AskSubjectCard(const Subject& shown);
    std::optional<StoredTest> ReadSelectedTest();
    enum class Gone { Subject, Test };
    void ShowMissing(Gone gone);
    // `found` as the register answered for the selection; none is told by ShowMissing.
    template <class Found>
    std::optional<Found> StillThere(std::optional<Found> found, Gone gone);
    // Makes `change` to each test in turn, up to the first the register refuses (told with
    // `refused` before the register's reason); then shows the subject's tests as they are.
    void ChangeTests(const QList<QUuid>& ids, const std::function<bool(const QUuid&)>& change, const QString& refused);
    void ShowTestDetails();
    void ShowStatus(const QString& text);
    std::optional<QUuid> SelectedTest() const;
    QString TestDescription(int row) const;
    bool Writable() const;

    std::unique_ptr<Ui::RegisterWindow> m_ui;
    ReportWindow& m_report;
    QAction* m_protocol; // "Протокол…": the selected tests' protocols in one file
    RegisterAnalysis* m_analysis; // "Динамика", "Сравнить", "Экспорт…"
    QStatusBar* m_status = nullptr;
    ScreenFit* m_fit;
    // The register in use, as the application's session holds it now (never kept).
    Register* Reg() const;
    // Tells the session what this window changed, or why the register refused it.
    void Changed(bool subjects);
    void Refused();
    // Backup, restore and the move to a server (RegisterWindowCopies.cpp).
    void MakeCopyActions();
    void UpdateCopyActions();
    void RestoreClick();
    void TransferClick();
    QAction* m_restore;  // "Восстановить из копии…"
    QAction* m_transfer; // "Перенести на сервер…"
    bool m_changing = false; // this window's own change is being told: no second reading
    SubjectListModel* m_subjects;
    TestListModel* m_tests;
    bool m_filling = false;
    bool m_fillingGroups = false;
};
