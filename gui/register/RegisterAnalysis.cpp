/*
 * Serves three actions of the register window: the charts of a subject's dynamics, the comparison
 * of two tests and the export to a file. The constructor makes the actions and UpdateActions
 * enables them; each click handler checks for the register again, reads what it needs from it and
 * runs modal windows or dialogs. No tests are kept between clicks: the subject, the selection and
 * the register are asked for at the moment of use, through m_window and Reg(), which may be null.
 */
#include "gui/register/RegisterAnalysis.h"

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
#include "settings/Settings.h"

#include <QAction>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QTableView>
#include <QVBoxLayout>

namespace {

int RunModal(QDialog& dialog) { return AppDialogs().Exec(dialog); }

// Returns the chosen path, or an empty string when none was chosen; only a chosen path changes the
// remembered folder. The switch must come before the suggested name, which is built with the
// suffix set there: for Xlsx it gets "xlsx".
QString AskExportName(QWidget* parent, ExportFormat format)
{
    QFileDialog dialog(parent, QStringLiteral("Экспорт тестов"));
    dialog.setObjectName(QStringLiteral("DlgExportFile"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // In the folder of the last export, else Documents, as "Экспорт <date>".
    dialog.setDirectory(SaveFolder(QSettings(), Settings::ExportFolder));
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
        RememberSaveFolder(settings, chosen, Settings::ExportFolder);
    }
    return chosen;
}

Register* Reg() { return AppSession().Peek(); }

// A test no longer found: gone since the list was read, or the register's failure.
void ShowTestMissing()
{
    if (Reg()->LastError().isEmpty())
        ShowErrorBox(QStringLiteral("Тест удалён из картотеки, возможно, в другом окне."));
    else
        ShowAppRegisterFailure();
}

} // namespace

// The actions belong to the window, while their slots run on this object, itself a child of that
// window. UpdateActions at the end already calls `subject`, so the window must have its lists and
// models in place before it makes this object.
RegisterAnalysis::RegisterAnalysis(Window window) : QObject(window.window), m_window(std::move(window))
{
    auto add = [this](const QString& name, const QString& text, void (RegisterAnalysis::*slot)()) {
        auto* action = new QAction(text, m_window.window);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    m_dynamics = add(QStringLiteral("Dynamics"), QStringLiteral("Динамика"), &RegisterAnalysis::DynamicsClick);
    m_compare = add(QStringLiteral("Compare"), QStringLiteral("Сравнить"), &RegisterAnalysis::CompareClick);
    m_export = add(QStringLiteral("Export"), QStringLiteral("Экспорт…"), &RegisterAnalysis::ExportClick);
    m_export->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    UpdateActions();
}

// The dynamics go by the rows of the list shown: one test leaves the action off, two turn it on.
// "Без имени" yields no subject and so no dynamics.
void RegisterAnalysis::UpdateActions()
{
    const auto* tests = qobject_cast<const TestListModel*>(m_window.tests->model());
    m_dynamics->setEnabled(Reg() && m_window.subject() && tests && tests->rowCount() >= 2);
    m_compare->setEnabled(Reg() && SelectedTests().size() == 2);
    m_export->setEnabled(Reg() != nullptr);
}

// Empty also when the table has no TestListModel or no selection model; the callers then see
// nothing selected.
QList<QUuid> RegisterAnalysis::SelectedTests() const
{
    const auto* tests = qobject_cast<const TestListModel*>(m_window.tests->model());
    if (!tests || !m_window.tests->selectionModel())
        return {};
    return tests->IdsOf(m_window.tests->selectionModel()->selectedRows());
}

void RegisterAnalysis::DynamicsClick()
{
    const std::optional<qint64> subject = m_window.subject();
    if (!Reg() || !subject)
        return;
    // The charts need each test's moment and ranking: its summary.
    TestSelection hers;
    hers.subject = SubjectChoice::Of(*subject);
    QList<DynamicsPoint> points;
    // Read from the register, not from the table, whose list may hold only the pages loaded so
    // far. The points are gathered first, and the window opens only if the whole read succeeded.
    if (!Reg()->ForEachTest(hers, TestParts::Summary, [&](const StoredTest& test) {
            points.append(DynamicsPointOf(test));
            return true;
        })) {
        ShowAppRegisterFailure(QStringLiteral("Динамика не построена"));
        return;
    }
    auto* view = new DynamicsView;
    view->SetSubjectName(m_window.subjectName());
    view->SetTests(points);
    ViewWindow window(view, QStringLiteral("FrmDynamics"),
                      QStringLiteral("Динамика: %1").arg(m_window.subjectName()), QSize(900, 640), m_window.window);
    // The chart hands over an id alone. The test is read again when it is opened, because the
    // points were made from summaries and the test may have been deleted meanwhile.
    connect(view, &DynamicsView::testActivated, &window, [this](const QUuid& id) {
        // Over the dynamics window, which is modal: the results are too, until closed.
        if (const std::optional<StoredTest> test = Reg()->Find(id)) {
            m_window.report.setTest(*test, AppSession());
            m_window.report.hide(); // shown beside before: modal only when shown again
            RunModal(m_window.report);
        } else {
            ShowTestMissing();
        }
    });
    RunModal(window);
}

void RegisterAnalysis::CompareClick()
{
    const QList<QUuid> ids = SelectedTests();
    if (!Reg() || ids.size() != 2)
        return;
    // Both tests are read before the view is made, so one deleted meanwhile ends in a message and
    // not in a half-filled comparison.
    std::optional<StoredTest> tests[2] = {Reg()->Find(ids[0]), Reg()->Find(ids[1])};
    if (!tests[0] || !tests[1]) {
        ShowTestMissing();
        return;
    }
    auto* view = new CompareView;
    view->SetTests(*tests[0], *tests[1]);
    ViewWindow window(view, QStringLiteral("FrmCompare"), QStringLiteral("Сравнение двух тестов"), QSize(960, 640), m_window.window);
    RunModal(window);
}

void RegisterAnalysis::ExportClick()
{
    if (!Reg())
        return;
    // Taken before the dialogs open, so the export covers the very tests counted in the dialog,
    // even if the list behind it is read again.
    const QList<QUuid> selected = SelectedTests();
    ExportDialog dialog(int(selected.size()), m_window.window);
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    const ExportOptions options = dialog.Options();
    const QString path = AskExportName(m_window.window, options.format);
    if (path.isEmpty())
        return;
    // The ids go in only when the user asked for the selected tests; otherwise the selection is
    // passed on as constructed, with no ids to narrow it.
    TestSelection which;
    if (dialog.SelectionOnly())
        which.ids = selected;
    // An empty string means the file was saved; anything else is the reason it was not.
    const QString error = SaveExport(*Reg(), which, options, path);
    if (!error.isEmpty())
        ShowWriteFailure(QStringLiteral("Экспорт не сохранён"), path, error);
    else
        m_window.status(QStringLiteral("Экспорт сохранён: %1").arg(QDir::toNativeSeparators(path)));
}
