// The register window's view of change: a subject's dynamics, two tests compared, and the
// export of all tests or the selection.
#include "gui/register/RegisterWindow.h"

#include "gui/common/Application.h"
#include "gui/common/Dialogs.h"
#include "gui/common/FailureMessage.h"
#include "gui/register/AppRegister.h"
#include "gui/register/CompareView.h"
#include "gui/register/DynamicsView.h"
#include "register/Export.h"
#include "register/XlsxExport.h"
#include "gui/register/ExportDialog.h"
#include "gui/register/ViewWindow.h"
#include "register/Register.h"
#include "register/TestListModel.h"
#include "gui/report/ReportWindow.h"
#include "protocol/DocumentFiles.h"

#include "ui_RegisterWindow.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// Every dialog of this part is run through AppDialogs() instead of its own exec(), so the
// application's dialog object controls how each one is shown and what result comes back.
int RunModal(QDialog& dialog) { return AppDialogs().Exec(dialog); }

// Asks where to save an export and returns the chosen path, or an empty string when no file was
// chosen. The folder is remembered only after a real choice, so a cancelled dialog leaves the last
// export folder as it was.
QString AskExportName(QWidget* parent, ExportFormat format)
{
    QFileDialog dialog(parent, QStringLiteral("Экспорт тестов"));
    dialog.setObjectName(QStringLiteral("DlgExportFile"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // In the folder of the last export, else Documents, as "Экспорт <date>".
    dialog.setDirectory(SaveFolder(QSettings(), ExportFolderSetting));
    // The suffix set here is read back by defaultSuffix() when the name is suggested below, so
    // this switch must come before selectFile. For Csv the suggestion gets "csv", and a name typed
    // without an extension gets it too.
    switch (format) {
    case ExportFormat::Csv:
        dialog.setNameFilter(QStringLiteral("Таблица CSV (*.csv)"));
        dialog.setDefaultSuffix(QStringLiteral("csv"));
        break;
    case ExportFormat::Xlsx:
        dialog.setNameFilter(QStringLiteral("Книга Excel (*.xlsx)"));
        dialog.setDefaultSuffix(QStringLiteral("xlsx"));
        break;
    case ExportFormat::JsonLines:
        dialog.setNameFilter(QStringLiteral("JSON Lines (*.jsonl)"));
        dialog.setDefaultSuffix(QStringLiteral("jsonl"));
        break;
    }
    dialog.selectFile(SuggestedFileName(QStringLiteral("Экспорт"), QDate::currentDate(), dialog.defaultSuffix()));
    const QString chosen = AppDialogs().AskFileName(dialog);
    if (!chosen.isEmpty()) {
        QSettings settings;
        RememberSaveFolder(settings, chosen, ExportFolderSetting);
    }
    return chosen;
}

} // namespace

// Creates the three actions and ends by setting their enabled state, so they are right before the
// first selection change.
void RegisterWindow::AddAnalysisActions()
{
    // Their places in the menus and on the toolbar are given by BuildMenusAndToolbar.
    auto add = [this](const QString& name, const QString& text, void (RegisterWindow::*slot)()) {
        // The window is the action's parent and deletes it; the members are plain pointers that
        // own nothing.
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    m_dynamics = add(QStringLiteral("Dynamics"), QStringLiteral("Динамика"), &RegisterWindow::DynamicsClick);
    m_compare = add(QStringLiteral("Compare"), QStringLiteral("Сравнить"), &RegisterWindow::CompareClick);
    m_export = add(QStringLiteral("Export"), QStringLiteral("Экспорт…"), &RegisterWindow::ExportClick);
    UpdateAnalysisActions();
}

void RegisterWindow::UpdateAnalysisActions()
{
    // Nothing to update until AddAnalysisActions has run. It makes all three actions before
    // calling here, so testing one of them is enough.
    if (!m_dynamics)
        return;
    // Dynamics needs a named subject and at least two listed tests: with one test, or with "Без
    // имени" selected, the action stays disabled. Comparing goes by the selected rows, so three
    // selected tests disable it just as one does.
    m_dynamics->setEnabled(Reg() && SelectedSubject() && m_tests->rowCount() >= 2);
    m_compare->setEnabled(Reg() && SelectedTests().size() == 2);
    m_export->setEnabled(Reg() != nullptr);
}

// Rows of the view are used directly as rows of m_tests, which holds only while the view shows
// that model without a sorting or filtering proxy between them. The ids come in the order
// selectedRows() gives, which Qt does not promise to be the order on screen.
QList<QUuid> RegisterWindow::SelectedTests() const
{
    QList<QUuid> ids;
    for (const QModelIndex& index : m_ui->Tests->selectionModel()->selectedRows())
        ids.append(m_tests->RowAt(index.row()).id);
    return ids;
}

// Reads the subject's tests from the register, not from the list, and charts them in a modal
// window from which a single test can be opened.
void RegisterWindow::DynamicsClick()
{
    const std::optional<qint64> subject = SelectedSubject();
    if (!Reg() || !subject)
        return;
    // The charts need each test's moment and ranking: its summary.
    TestSelection hers;
    hers.subject = SubjectChoice::Of(*subject);
    QList<DynamicsPoint> points;
    // On failure the points gathered so far are dropped with the return, so a partly read history
    // is never charted.
    if (!Reg()->ForEachTest(hers, TestParts::Summary, [&](const StoredTest& test) {
            points.append(DynamicsPointOf(test));
            return true;
        })) {
        ShowRegisterError(QStringLiteral("Динамика не построена"));
        return;
    }
    auto* view = new DynamicsView;
    view->SetSubjectName(SelectedSubjectName());
    view->SetTests(points);
    ViewWindow window(view, QStringLiteral("FrmDynamics"),
                      QStringLiteral("Динамика: %1").arg(SelectedSubjectName()), QSize(900, 640), this);
    // The window is the connection's context, so the connection ends with it. The chart holds
    // points read earlier, so the activated test is looked up again by its id and may be gone by
    // then.
    connect(view, &DynamicsView::testActivated, &window, [this](const QUuid& id) {
        // Over the dynamics window, which is modal: the results are too, until closed.
        if (const std::optional<StoredTest> test = Reg()->Find(id)) {
            m_report.setTest(*test, AppSession());
            m_report.hide(); // shown beside before: modal only when shown again
            RunModal(m_report);
        } else {
            ShowMissing(QStringLiteral("Тест удалён из картотеки"));
            ShowSubject(); // the list below, read again
        }
    });
    RunModal(window);
}

void RegisterWindow::CompareClick()
{
    const QList<QUuid> ids = SelectedTests();
    if (!Reg() || ids.size() != 2)
        return;
    // Both tests are read in full before anything is shown; if either is not found, no comparison
    // opens and the subject's list is read again.
    std::optional<StoredTest> tests[2] = {Reg()->Find(ids[0]), Reg()->Find(ids[1])};
    if (!tests[0] || !tests[1]) {
        ShowMissing(QStringLiteral("Тест удалён из картотеки"));
        ShowSubject();
        return;
    }
    auto* view = new CompareView;
    view->SetTests(*tests[0], *tests[1]);
    ViewWindow window(view, QStringLiteral("FrmCompare"), QStringLiteral("Сравнение двух тестов"), QSize(960, 640), this);
    RunModal(window);
}

// Asks for the options first and the file second; cancelling either one ends the export with
// nothing written.
void RegisterWindow::ExportClick()
{
    if (!Reg())
        return;
    // Taken once, before the dialogs: the count shown in the export dialog and the ids exported
    // come from the same list.
    const QList<QUuid> selected = SelectedTests();
    ExportDialog dialog(int(selected.size()), this);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    const ExportOptions options = dialog.Options();
    const QString path = AskExportName(this, options.format);
    if (path.isEmpty())
        return;
    // Without ids the selection stays at its default, which stands for all tests of the register,
    // not just the subject's.
    TestSelection which;
    if (dialog.SelectionOnly())
        which.ids = selected;
    // An empty result means success; otherwise it is the reason, shown together with the path.
    const QString error = SaveExport(*Reg(), which, options, path);
    if (!error.isEmpty())
        ShowWriteFailure(QStringLiteral("Экспорт не сохранён"), path, error);
    else
        ShowStatus(QStringLiteral("Экспорт сохранён: %1").arg(QDir::toNativeSeparators(path)));
}
