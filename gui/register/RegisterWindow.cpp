/*
 * Runs the register window: the subjects, the tests of the selected one, its card, the details of
 * a test, and the menus and toolbars. Data flows downwards: FillSubjects reads groups and subjects
 * and picks a row, ShowSubject fills the card and the tests, ShowTestDetails describes the
 * selected test, and UpdateActions enables what the state allows. Reg() asks the session for the
 * register at each use and may give null. Handlers that write tell the session through Changed or
 * Refused and refill their lists; news from the session comes in through Refresh, and Reload
 * starts over. The flags m_filling, m_fillingGroups and m_changing keep these paths from calling
 * each other in circles.
 */
#include "gui/register/RegisterWindow.h"

#include "gui/common/Application.h"
#include "gui/common/Dialogs.h"
#include "gui/common/FailureMessage.h"
#include "gui/common/Pictures.h"
#include "gui/common/ScreenFit.h"
#include "gui/common/ValiditySettings.h"
#include "cards/Palette.h"
#include "gui/register/AppRegister.h"
#include "gui/register/AssignDialog.h"
#include "gui/register/RecomposeAction.h"
#include "gui/register/RegisterAnalysis.h"
#include "gui/register/LinkActions.h"
#include "register/RussianReasons.h"
#include "gui/register/OutboxBar.h"
#include "register/PgAddress.h"
#include "register/Register.h"
#include "scoring/Indicators.h"
#include "texts/Plural.h"
#include "gui/register/RankingDelegate.h"
#include "gui/register/SubjectDialog.h"
#include "gui/register/SubjectListModel.h"
#include "register/TestListModel.h"
#include "gui/report/ReportWindow.h"

#include "ui_RegisterWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QStatusBar>
#include <QToolBar>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenuBar>
#include <QMessageBox>

const QString RegisterWindow::WithoutSubject = QStringLiteral("Без имени");
const QString RegisterWindow::AllGroups = QStringLiteral("Все группы");

// True for Yes alone, so closing the box counts as a refusal. No is the default button: a stray
// Return confirms nothing.
bool Confirm(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Картотека"), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("DlgConfirm"));
    box.setDefaultButton(QMessageBox::No);
    return AppDialogs().Exec(box) == QMessageBox::Yes;
}

namespace {

// A list that could not be read: its reason, with the codes of the register's last statement.
FailureFacts ReadFailure(const Register* reg, const QString& reason)
{
    // The reason passed in replaces the register's own text, while its codes are kept to tell the
    // cause. Without a register only the text is left.
    FailureFacts facts = reg ? FailureOf(*reg) : FailureFacts();
    facts.text = reason;
    return facts;
}

// Empty when no file was chosen. The default suffix completes a typed name: "copy" becomes
// "copy.sqlite".
QString AskCopyName(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Резервная копия картотеки"));
    dialog.setObjectName(QStringLiteral("DlgSaveCopy"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Картотека (*.sqlite)"));
    dialog.setDefaultSuffix(QStringLiteral("sqlite"));
    return AppDialogs().AskFileName(dialog);
}

// "1 выделенный тест", "3 выделенных теста", "5 выделенных тестов".
QString SelectedTestCount(qint64 n)
{
    return CountOf(n, QStringLiteral("выделенный тест"), QStringLiteral("выделенных теста"),
                   QStringLiteral("выделенных тестов"));
}

} // namespace

QString TestCount(qint64 n)
{
    return CountOf(n, QStringLiteral("тест"), QStringLiteral("теста"), QStringLiteral("тестов"));
}

// The order of the steps matters. Models are set before their selection signals are connected, the
// analysis object is made once the lists can answer it, and the menus are built after the actions
// they place. No list is read here; ShowWindow does that when the window opens.
RegisterWindow::RegisterWindow(ReportWindow& report, QWidget* parent)
    : QDialog(parent), m_ui(new Ui::RegisterWindow), m_report(report)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmRegister"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    // The model gets a function and not a pointer, because the session can replace the register
    // while this window lives.
    m_subjects = new SubjectListModel([this] { return Reg(); }, WithoutSubject, this);
    // A page of the list that cannot be read as it scrolls into view.
    connect(m_subjects, &SubjectListModel::readFailed, this, [this] {
        if (!Reg())
            return;
        AppSession().ReadFailed(Reg()->LastSqlError(), Reg()->LastError());
        ShowProblem(FailureMessage(QStringLiteral("Список испытуемых не читается"), FailureOf(*Reg()),
                                   AppRegisterLocation()));
    }, Qt::QueuedConnection); // told after the view's painting that asked for the page
    m_ui->Subjects->setModel(m_subjects);
    m_ui->Subjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tests = new TestListModel(this);
    m_ui->Tests->setModel(m_tests);
    // A view does not own its delegate, so the table is passed as the parent that deletes it.
    m_ui->Tests->setItemDelegateForColumn(TestListModel::RankingColumn, new RankingDelegate(m_ui->Tests));
    m_ui->Tests->verticalHeader()->hide();
    // 14 + 2 × 3 + 2 = 22 pixels a row, two more than the 20 that the delegate's sizeHint asks
    // for.
    m_ui->Tests->verticalHeader()->setDefaultSectionSize(RankingDelegate::Side + 2 * RankingDelegate::Gap + 2);
    m_ui->Tests->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_ui->Tests->horizontalHeader()->setStretchLastSection(true);
    m_ui->Subjects->setUniformItemSizes(true); // thousands of subjects lay out at once
    m_ui->Contents->setStretchFactor(0, 0);
    m_ui->Contents->setStretchFactor(1, 1);
    m_ui->Contents->setSizes({240, 620});

    // The window's own actions beside those of the .ui file; BuildMenusAndToolbar places them.
    m_protocol = new QAction(QStringLiteral("Протокол…"), this);
    m_protocol->setObjectName(QStringLiteral("Protocol"));
    m_protocol->setToolTip(QStringLiteral("Сохранить протоколы выделенных тестов в один файл PDF или ODT"));
    connect(m_protocol, &QAction::triggered, this, &RegisterWindow::ProtocolClick);
    MakeCopyActions();
    // The constructor calls UpdateActions, which asks for the subject and the selection through
    // what is passed here, so both models must be set by now. It must also come before
    // BuildMenusAndToolbar, which takes its actions.
    m_analysis = new RegisterAnalysis({this, m_ui->Tests, m_report, [this] { return SelectedSubject(); },
                                       [this] { return SelectedSubjectName(); },
                                       [this](const QString& text) { ShowStatus(text); }});

    connect(m_ui->NewSubject, &QAction::triggered, this, &RegisterWindow::NewSubjectClick);
    connect(m_ui->EditSubject, &QAction::triggered, this, &RegisterWindow::EditSubjectClick);
    connect(m_ui->DeleteSubject, &QAction::triggered, this, &RegisterWindow::DeleteSubjectClick);
    connect(m_ui->StartTest, &QAction::triggered, this, &RegisterWindow::StartTestClick);
    connect(m_ui->OpenTest, &QAction::triggered, this, &RegisterWindow::OpenTestClick);
    connect(m_ui->AssignTest, &QAction::triggered, this, &RegisterWindow::AssignTestClick);
    connect(m_ui->DeleteTest, &QAction::triggered, this, &RegisterWindow::DeleteTestClick);
    connect(m_ui->SaveCopy, &QAction::triggered, this, &RegisterWindow::SaveCopyClick);
    // Each change of the text reads the list again, also a clear() made by code; EditSubjectClick
    // relies on that.
    connect(m_ui->Search, &QLineEdit::textChanged, this, &RegisterWindow::FillSubjects);
    // Added before the signal is connected: the first item of an empty box becomes current by
    // itself, and that would already start a read of the lists.
    m_ui->Group->addItem(AllGroups);
    // FillGroups empties and refills this box from inside the filling of the subjects. Without the
    // flag, its index changes would start that filling again.
    connect(m_ui->Group, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_fillingGroups)
            FillSubjects();
    });
    // setModel made this selection model; another setModel would put a new one in its place and
    // lose the connection. While m_filling is set, FillSubjectsSelecting is moving the current row
    // and calls ShowSubject itself, once, at its end.
    connect(m_ui->Subjects->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!m_filling)
            ShowSubject();
    });
    // A double click goes straight to the slot and not through the action, so a disabled action
    // does not hold it back. The slot therefore checks for a writable register and a selected
    // subject itself.
    connect(m_ui->Subjects, &QListView::doubleClicked, this, &RegisterWindow::EditSubjectClick);
    // A double click or Return (the platform's activation) opens the test.
    connect(m_ui->Tests, &QTableView::activated, this, &RegisterWindow::OpenTestClick);
    connect(m_ui->Tests->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        UpdateActions();
        ShowTestDetails();
    });
    connect(m_tests, &TestListModel::readFailed, this, [this](const QString& reason) {
        if (Register* reg = Reg())
            AppSession().ReadFailed(reg->LastSqlError(), reason);
        ShowProblem(FailureMessage(QStringLiteral("Тесты не читаются"), ReadFailure(Reg(), reason), AppRegisterLocation()));
    });

    // The register's news: another register, or tests and subjects changed here or by
    // another program, read again while the window is shown (it reads afresh when opened).
    RegisterSession& session = AppSession();
    // A hidden window only drops the tests of the former register; ShowWindow reads the new one
    // when it opens.
    connect(&session, &RegisterSession::replaced, this, [this] {
        if (isVisible())
            Reload();
        else
            m_tests->Clear();
    });
    connect(&session, &RegisterSession::testsChanged, this, &RegisterWindow::Refresh);
    connect(&session, &RegisterSession::subjectsChanged, this, &RegisterWindow::Refresh);
    connect(&session, &RegisterSession::changedElsewhere, this, &RegisterWindow::Refresh);
    // Only a failed copy is told; one that worked leaves the status line as it is.
    connect(&session, &RegisterSession::dailyCopyDone, this, [this](const QString&, const QString& error) {
        if (!error.isEmpty())
            ShowStatus(FailureMessage(QStringLiteral("Ежедневная копия картотеки не сделана"), FailureOfReason(error),
                                      DailyCopiesFolder()));
    });

    // Where the register is, the tests waiting for the server, "Подключение…".
    auto* outbox = new OutboxBar(this);
    // Refresh and Reload look this bar up by its type with findChild and use the result unchecked,
    // so it must stay a child of this window.
    m_ui->Layout->addWidget(outbox);
    connect(outbox, &OutboxBar::registerChanged, this, &RegisterWindow::Reload);
    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->setSizeGripEnabled(false);
    m_ui->Layout->addWidget(m_status);
    m_ui->Contents->setStretchFactor(0, 0);
    m_ui->Layout->setStretchFactor(m_ui->Contents, 1);
    BuildMenusAndToolbar();

    // Its designed place is beside the main window's; on a small screen it fits inside.
    const QSize designed = size();
    // `designed` is a copy taken before the fit can resize the window, so the wanted place keeps
    // the size given by the .ui file.
    m_fit = new ScreenFit(
        this, [designed] { return QRect(QPoint(200, 120), designed); }, ScreenFit::Sizeable,
        QStringLiteral("FrmRegister"), minimumSizeHint());
    m_fit->Place();
}

void RegisterWindow::hideEvent(QHideEvent* event)
{
    m_fit->Remember();
    m_tests->Clear(); // read afresh when the window opens again
    QDialog::hideEvent(event);
}

RegisterWindow::~RegisterWindow() = default;

// Places actions that must exist already: those of the .ui file, m_protocol, m_restore, m_transfer
// and the three of m_analysis. Only "Найти испытуемого" and "Закрыть" are made here, besides what
// the two Add… functions put into the menus.
void RegisterWindow::BuildMenusAndToolbar()
{
    auto* find = new QAction(QStringLiteral("Найти испытуемого"), this);
    find->setObjectName(QStringLiteral("Find"));
    connect(find, &QAction::triggered, this, [this] {
        m_ui->Search->setFocus();
        m_ui->Search->selectAll();
    });
    QAction* const dynamics = m_analysis->DynamicsAction();
    QAction* const compare = m_analysis->CompareAction();
    QAction* const exporting = m_analysis->ExportAction();
    auto* close = new QAction(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("CloseRegister"));
    connect(close, &QAction::triggered, this, &QDialog::reject);

    // Standard keys. Delete and Enter act on the list that has the focus, never while typing
    // in the search.
    m_ui->NewSubject->setShortcut(QKeySequence::New);
    find->setShortcut(QKeySequence::Find);
    m_ui->SaveCopy->setShortcut(QKeySequence::Save);
    m_protocol->setShortcut(QKeySequence::Print);
    close->setShortcut(QKeySequence::Close);
    // Delete serves two actions, and so does Return below. As window-wide keys they would be
    // ambiguous, and Qt would trigger neither. With WidgetShortcut each works only while a widget
    // that has the action holds the focus, so the addAction on the matching list is a necessary
    // part of the shortcut.
    m_ui->DeleteTest->setShortcut(QKeySequence::Delete);
    m_ui->DeleteTest->setShortcutContext(Qt::WidgetShortcut);
    m_ui->Tests->addAction(m_ui->DeleteTest);
    m_ui->DeleteSubject->setShortcut(QKeySequence::Delete);
    m_ui->DeleteSubject->setShortcutContext(Qt::WidgetShortcut);
    m_ui->Subjects->addAction(m_ui->DeleteSubject);
    m_ui->OpenTest->setShortcut(QKeySequence(Qt::Key_Return));
    m_ui->OpenTest->setShortcutContext(Qt::WidgetShortcut);
    m_ui->Tests->addAction(m_ui->OpenTest);
    m_ui->EditSubject->setShortcut(QKeySequence(Qt::Key_Return));
    m_ui->EditSubject->setShortcutContext(Qt::WidgetShortcut);
    m_ui->Subjects->addAction(m_ui->EditSubject);
    // The window itself carries the actions with window-wide keys, so these work wherever the
    // focus is in it.
    for (QAction* action : {m_ui->NewSubject, find, m_ui->SaveCopy, exporting, m_protocol, close})
        addAction(action);

    // Every action is in a menu.
    auto* menu = new QMenuBar(this);
    menu->setObjectName(QStringLiteral("MainMenu"));
    m_ui->Layout->setMenuBar(menu);
    QMenu* file = menu->addMenu(QStringLiteral("&Картотека"));
    file->addAction(exporting);
    file->addActions({m_ui->SaveCopy, m_restore});
    file->addSeparator();
    file->addAction(m_transfer);
    file->addSeparator();
    file->addAction(close);
    QMenu* subjects = menu->addMenu(QStringLiteral("&Испытуемый"));
    subjects->addActions({m_ui->NewSubject, m_ui->EditSubject, m_ui->DeleteSubject, find});
    subjects->addSeparator();
    subjects->addAction(m_ui->StartTest);
    subjects->addAction(dynamics);
    AddLinkActions(this, subjects, m_ui->Subjects);
    QMenu* tests = menu->addMenu(QStringLiteral("&Тест"));
    tests->addActions({m_ui->OpenTest, m_protocol, compare});
    tests->addSeparator();
    tests->addActions({m_ui->AssignTest, m_ui->DeleteTest});
    // This connects to the table's selection model, so the table must have its model by now. A new
    // report changes no subject, so reading the tests again with ShowSubject is enough.
    AddRecomposeAction(this, tests, m_ui->Tests, [this](const QString& text) { ShowStatus(text); }, [this] { ShowSubject(); });

    // The frequent ones on a toolbar in two rows, the subject's and the tests', so that
    // their words stay whole on a small screen; what does not fit goes under the row's ».
    const auto row = [this](const QString& name, const QList<QAction*>& actions) {
        // In the list of actions a null entry stands for a separator.
        auto* bar = new QToolBar(this);
        bar->setObjectName(name);
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->setMovable(false);
        for (QAction* action : actions) {
            if (action)
                bar->addAction(action);
            else
                bar->addSeparator();
        }
        return bar;
    };
    QToolBar* subjectRow = row(QStringLiteral("SubjectBar"),
                               {m_ui->StartTest, nullptr, m_ui->NewSubject, m_ui->EditSubject, m_ui->DeleteSubject,
                                nullptr, dynamics});
    QToolBar* testRow = row(QStringLiteral("TestBar"), {m_ui->OpenTest, m_protocol, compare, nullptr,
                                                        m_ui->AssignTest, m_ui->DeleteTest, nullptr, exporting});
    QFont bold = font();
    bold.setBold(true);
    // The button exists only once the action is on the bar, so the font can be set only after the
    // row is built.
    if (QWidget* start = subjectRow->widgetForAction(m_ui->StartTest))
        start->setFont(bold);
    // Positions 0 and 1 put both rows above what the layout already holds.
    m_ui->Layout->insertWidget(0, subjectRow);
    m_ui->Layout->insertWidget(1, testRow);
}

// Opens the window or brings it to the front. The lists are read before show(), so the window
// appears already filled. One that is visible is not read again here; Refresh follows the
// session's news for it.
void RegisterWindow::ShowWindow()
{
    if (!isVisible())
        Reload();
    show();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

QString RegisterWindow::StatusText() const { return m_status->currentMessage(); }

// No timeout is given, so the text stays until another message takes its place.
void RegisterWindow::ShowStatus(const QString& text) { m_status->showMessage(text); }

// Passes a read result through and, when it is empty, tells the user and reads the affected list
// again. It must get the result straight from the read, because ShowMissing tells "deleted" from
// "not readable" by the register's last error.
template <class Found>
std::optional<Found> RegisterWindow::StillThere(std::optional<Found> found, Gone gone)
{
    if (!found)
        ShowMissing(gone);
    return found;
}

// Empty in two cases: nothing is selected, which passes in silence, or the subject could not be
// read, which the user has then been told. Callers simply return on empty. They must have checked
// Reg() before, as it is used here unchecked once an id is selected.
std::optional<Subject> RegisterWindow::ReadSelectedSubject()
{
    const std::optional<qint64> id = SelectedSubject();
    return id ? StillThere(Reg()->FindSubject(*id), Gone::Subject) : std::nullopt;
}

std::optional<StoredTest> RegisterWindow::ReadSelectedTest()
{
    const std::optional<QUuid> id = SelectedTest();
    return id ? StillThere(Reg()->Find(*id), Gone::Test) : std::nullopt;
}

// An empty last error means the read worked and found nothing; otherwise the read itself failed.
// The message comes before the lists are read again, since that makes further calls to the
// register. A missing subject needs the list of subjects again, a missing test only the tests of
// the current subject.
void RegisterWindow::ShowMissing(Gone gone)
{
    if (Reg()->LastError().isEmpty()) // not found: gone since the list was read
        ShowErrorBox(QStringLiteral("%1, возможно, в другом окне: список прочитан заново.")
                         .arg(gone == Gone::Subject ? QStringLiteral("Испытуемый удалён из картотеки")
                                                    : QStringLiteral("Тест удалён из картотеки")));
    else
        ShowRegisterError();
    if (gone == Gone::Subject)
        FillSubjects();
    else
        ShowSubject();
}

void RegisterWindow::ShowRegisterError(const QString& what) { ShowAppRegisterFailure(what); }

// False without a register too, so a handler that checks this needs no separate check for null.
bool RegisterWindow::Writable() const { return Reg() && !Reg()->IsReadOnly(); }

// An empty text hides the line, which is how Refresh and Reload take back an earlier problem.
void RegisterWindow::ShowProblem(const QString& text)
{
    m_ui->Problem->setText(text);
    m_ui->Problem->setVisible(!text.isEmpty());
}

// Asked anew at each use and not kept, because the session can replace the register. Null means
// that there is none to use, and callers have to allow for it.
Register* RegisterWindow::Reg() const { return AppSession().Peek(); }

// Tells the session of a change made in this window. While m_changing is set, Refresh returns at
// once, so the news does not make this window read its own change a second time and lose its
// selection. The callers therefore have to refill the lists themselves afterwards, with
// FillSubjects or ShowSubject.
void RegisterWindow::Changed(bool subjects)
{
    m_changing = true;
    AppSession().WriteSucceeded();
    if (subjects)
        AppSession().SubjectsChanged();
    else
        AppSession().TestsChanged();
    m_changing = false;
}

// Hands a failed write to the session. It has to come right after the write, while LastError still
// speaks of it.
void RegisterWindow::Refused()
{
    if (Register* reg = Reg())
        AppSession().WriteFailed(reg->LastError());
}

// Takes in news from the session while the window is shown, keeping the selected subject and tests
// where it can. It does nothing for a hidden window, which is read when it opens, or during a
// change of its own. Without a register it leaves everything to Reload.
void RegisterWindow::Refresh()
{
    if (!isVisible() || m_changing)
        return;
    if (!Reg()) {
        Reload();
        return;
    }
    // Taken before FillSubjects, which ends in ShowSubject: that fills the tests anew and selects
    // the first row.
    const QList<QUuid> selected = SelectedTests();
    findChild<OutboxBar*>()->Refresh();
    ShowProblem(Reg()->IsReadOnly() ? FailureMessage(QStringLiteral("Картотека открыта только для чтения"),
                                                     FailureOfReason(Reg()->ReadOnlyReason()), AppRegisterLocation())
                                    : QString());
    FillSubjects(); // keeps the selected subject while it is listed
    if (selected.isEmpty())
        return;
    // The tests selected before, where they are still listed (the first page and what was read).
    QItemSelection keep;
    // Whole rows are selected, from the first column to the last, because selectedRows() reports a
    // row only when all its columns are selected. If none of the former tests is listed any more,
    // the first row stays selected.
    for (int row = 0; row < m_tests->rowCount(); ++row)
        if (selected.contains(m_tests->RowAt(row).id))
            keep.select(m_tests->index(row, 0), m_tests->index(row, TestListModel::ColumnCount - 1));
    if (!keep.isEmpty())
        m_ui->Tests->selectionModel()->select(keep, QItemSelectionModel::ClearAndSelect);
}

// Starts over, with no regard for the former selection: reconnects where needed, shows the state
// of the register and selects the subject of the newest test. Refresh is the gentler way, for a
// window whose selection is to stay.
void RegisterWindow::Reload()
{
    AppSession().Current(); // a server: connected again when the connection was lost
    findChild<OutboxBar*>()->Refresh();
    if (const QString copy = AppSession().DailyCopyProblem(); !copy.isEmpty())
        ShowStatus(FailureMessage(QStringLiteral("Ежедневная копия картотеки не сделана"), FailureOfReason(copy),
                                  DailyCopiesFolder()));
    if (!Reg()) {
        // Nothing of a register that cannot be used is read or written this session.
        const QString problem = AppRegisterProblem();
        ShowProblem(problem.isEmpty() ? QStringLiteral("Картотека не открыта: выберите её в «Подключение…».")
                                      : FailureMessage(QStringLiteral("Картотека недоступна"), AppSession().ProblemFacts(),
                                                       AppRegisterLocation()));
        m_tests->Clear();
        m_subjects->Clear();
        m_ui->SubjectCard->clear();
        m_ui->TestDetails->clear();
        // Only the lists are disabled. The bar with «Подключение…» lies outside Contents and stays
        // usable, so another register can be chosen.
        m_ui->Contents->setEnabled(false);
        UpdateActions();
        return;
    }
    ShowProblem(Reg()->IsReadOnly() ? FailureMessage(QStringLiteral("Картотека открыта только для чтения"),
                                                     FailureOfReason(Reg()->ReadOnlyReason()), AppRegisterLocation())
                                    : QString());
    m_ui->Contents->setEnabled(true);
    // The subject of the newest test comes first into view ("Без имени" when it has none).
    QVariant newest;
    TestSelection newestTest;
    newestTest.limit = 1;
    // `newest` stays invalid when the test has no subject, and also when there is no test at all.
    // FillSubjectsSelecting takes an invalid value as "Без имени".
    Reg()->ForEachTest(newestTest, TestParts::Summary, [&](const StoredTest& test) {
        if (test.subjectId)
            newest = *test.subjectId;
        return false;
    });
    FillSubjectsSelecting(newest);
}

void RegisterWindow::FillSubjects() { FillSubjectsSelecting(std::nullopt); }

// `wanted` has three states: no value keeps the current entry, an invalid QVariant asks for "Без
// имени", and a valid one holds a subject's id. The groups are read before the subjects, because a
// group that no longer exists must not narrow the list.
void RegisterWindow::FillSubjectsSelecting(std::optional<QVariant> wanted)
{
    if (!Reg())
        return;
    const QString search = m_ui->Search->text().trimmed();
    const QString group = FillGroups();
    // The entry wanted, else the one selected if it stays listed, else the first.
    std::optional<std::optional<qint64>> keep;
    // The outer optional says whether there is an entry to look for, the inner one which: empty
    // inside is "Без имени". So `keep` can hold an empty id and still be set, and only an unset
    // `keep` goes straight to the first row.
    if (wanted)
        keep = wanted->isValid() ? std::optional<qint64>(wanted->toLongLong()) : std::nullopt;
    else if (const int current = CurrentSubjectRow(); current >= 0)
        keep = m_subjects->SubjectAt(current);
    m_filling = true;
    // "Без имени" belongs to no group.
    const bool withoutSubject = group.isEmpty() && (search.isEmpty() || WithoutSubject.contains(search, Qt::CaseInsensitive));
    // The flag must be taken back on this way out too, or later clicks on a subject would no
    // longer show its tests.
    if (!m_subjects->Show(search, group, withoutSubject)) {
        m_filling = false;
        AppSession().ReadFailed(Reg()->LastSqlError(), Reg()->LastError());
        ShowProblem(FailureMessage(QStringLiteral("Список испытуемых не читается"), FailureOf(*Reg()),
                                   AppRegisterLocation()));
        return;
    }
    // A `keep` that is no longer listed falls back to row 0. In an empty list the row stays -1,
    // whose index is invalid: nothing is current then, and ShowSubject clears the tests.
    int row = keep ? m_subjects->RowOf(*keep) : -1;
    if (row < 0 && m_subjects->rowCount() > 0)
        row = 0;
    m_ui->Subjects->setCurrentIndex(m_subjects->index(row));
    m_filling = false;
    // Called directly, because the signal was held back above and would not come anyway if the
    // same row were current again. The tests are to be read afresh even then.
    ShowSubject();
}
// Refills the box of groups and returns the group to filter by, empty for everyone. It goes by the
// index and not by the text, so a group that happens to be called "Все группы" is not taken for
// the first entry.
QString RegisterWindow::FillGroups()
{
    // The groups as the register has them now: a group chosen stays chosen while someone is
    // in it, else the list shows everyone again.
    const QString chosen = m_ui->Group->currentIndex() > 0 ? m_ui->Group->currentText() : QString();
    const QStringList groups = Reg()->Groups().value_or(QStringList());
    m_fillingGroups = true;
    m_ui->Group->clear();
    m_ui->Group->addItem(AllGroups);
    m_ui->Group->addItems(groups);
    // A group that has gone gives indexOf -1, and -1 + 1 = 0 is "Все группы". One found at place 2
    // of the list gets index 3, since that entry comes before the groups.
    const int index = chosen.isEmpty() ? 0 : int(groups.indexOf(chosen)) + 1;
    m_ui->Group->setCurrentIndex(index);
    // Without groups, or when they could not be read, there is nothing to choose and the box is
    // hidden.
    m_ui->Group->setVisible(!groups.isEmpty());
    m_fillingGroups = false;
    return index > 0 ? chosen : QString();
}

// False when the subject is not in the list as now filtered; the selection then stays as it was.
// Otherwise the change of current row shows the subject through the connected signal.
bool RegisterWindow::SelectSubject(std::optional<qint64> subjectId)
{
    const int row = m_subjects->RowOf(subjectId);
    if (row < 0)
        return false;
    SelectSubjectRow(row);
    return true;
}

void RegisterWindow::SelectSubjectRow(int row) { m_ui->Subjects->setCurrentIndex(m_subjects->index(row)); }

int RegisterWindow::CurrentSubjectRow() const
{
    const QModelIndex current = m_ui->Subjects->currentIndex();
    return current.isValid() ? current.row() : -1;
}

QStringList RegisterWindow::ListedSubjects() const
{
    QStringList names;
    for (int row = 0; row < m_subjects->rowCount(); ++row)
        names.append(m_subjects->NameAt(row));
    return names;
}

// Gives "Без имени" for no selection as well, so the name alone cannot tell the two apart.
QString RegisterWindow::SelectedSubjectName() const
{
    const int row = CurrentSubjectRow();
    return row < 0 ? WithoutSubject : m_subjects->NameAt(row);
}

// SelectedSubject is empty both for "Без имени" and for no selection; this tells them apart.
bool RegisterWindow::IsWithoutSubjectSelected() const
{
    const int row = CurrentSubjectRow();
    return row >= 0 && m_subjects->IsWithoutSubject(row);
}

std::optional<qint64> RegisterWindow::SelectedSubject() const
{
    const int row = CurrentSubjectRow();
    return row < 0 ? std::nullopt : m_subjects->SubjectAt(row);
}

// Fills the card, the tests and the details for the current row, and reads them from the register
// each time. It is therefore also the way to show the tests again after one of them was changed.
// Without a register or a current row it clears the tests and the card.
void RegisterWindow::ShowSubject()
{
    if (!Reg() || CurrentSubjectRow() < 0) {
        m_tests->Clear();
        m_ui->SubjectCard->clear();
        UpdateActions();
        return;
    }
    const std::optional<qint64> id = SelectedSubject();
    QStringList card;
    TestSelection shown;
    shown.subject = SubjectChoice::Listed(id);
    QString note;
    if (id) {
        // A subject that is not found adds nothing to the card here, which then shows only the
        // number of tests. No message is given, since this runs on each move through the list.
        if (const std::optional<Subject> subject = Reg()->FindSubject(*id)) {
            card.append(subject->name);
            // A full birth date wins over a bare year, so that only one of them is shown.
            if (subject->birthDate)
                card.append(QStringLiteral("%1 г. р.").arg(subject->birthDate->toString(QStringLiteral("dd.MM.yyyy"))));
            else if (subject->birthYear)
                card.append(QStringLiteral("%1 г. р.").arg(*subject->birthYear));
            if (!subject->sex.isEmpty())
                card.append(subject->sex);
            for (const QString* detail : {&subject->education, &subject->occupation})
                if (!detail->isEmpty())
                    card.append(*detail);
            QStringList lines;
            if (!subject->referral.isEmpty())
                lines.append(QStringLiteral("Причина обращения: %1").arg(subject->referral));
            if (!subject->groups.isEmpty())
                lines.append(QStringLiteral("Группы: %1").arg(subject->groups.join(QStringLiteral(", "))));
            if (!subject->note.isEmpty())
                lines.append(subject->note);
            note = lines.join(u'\n');
        }
    } else {
        card.append(WithoutSubject);
    }
    // Counted by the register and not by the rows of m_tests, which may hold only the first page.
    // If the count fails, it is left out of the card.
    if (const std::optional<qint64> count = Reg()->CountTests(shown))
        card.append(TestCount(*count));
    m_ui->SubjectCard->setText(note.isEmpty() ? card.join(QStringLiteral("  ·  "))
                                            : card.join(QStringLiteral("  ·  ")) + u'\n' + note);
    QString error;
    // Set before the tests are shown and read from the settings each time, so a changed limit
    // holds from the next list on. ShowTestDetails judges by the same limits.
    m_tests->SetValidityLimits(ValidityLimitsSetting());
    // The model gets a function that finds the register, for the same reason as the list of
    // subjects does. A failure is told to the session first and then shown above the lists; what
    // follows still runs, so that details and actions match the list as it is.
    if (!m_tests->ShowTests([] { return AppSession().Peek(); }, id, &error)) {
        if (Register* reg = Reg())
            AppSession().ReadFailed(reg->LastSqlError(), error);
        ShowProblem(FailureMessage(QStringLiteral("Тесты не читаются"), ReadFailure(Reg(), error), AppRegisterLocation()));
    }
    if (m_tests->rowCount() > 0)
        m_ui->Tests->selectRow(0);
    // A list reset tells no change of selection: the details follow the list here, so that a
    // subject without tests shows none of the subject shown before.
    ShowTestDetails();
    UpdateActions();
}

// The rows as the selection model lists them. All ids are taken at once, so a caller can hold on
// to them while the list is read again.
QList<QUuid> RegisterWindow::SelectedTests() const
{
    return m_tests->IdsOf(m_ui->Tests->selectionModel()->selectedRows());
}

// With several tests selected this is the first one the selection model lists, so opening acts on
// one test while deleting and assigning act on all of them.
std::optional<QUuid> RegisterWindow::SelectedTest() const
{
    const QModelIndexList rows = m_ui->Tests->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return m_tests->RowAt(rows.first().row()).id;
}

// Must run after each change of subject, selection or register. "Без имени" counts as no subject,
// so it can be neither edited nor deleted and starts no test. Opening a test and its protocol need
// only a readable register; whatever writes needs a writable one.
void RegisterWindow::UpdateActions()
{
    const bool subject = Reg() && SelectedSubject().has_value();
    const bool test = Reg() && SelectedTest().has_value();
    m_ui->NewSubject->setEnabled(Writable());
    m_ui->EditSubject->setEnabled(subject && Writable());
    m_ui->DeleteSubject->setEnabled(subject && Writable());
    m_ui->StartTest->setEnabled(subject && Writable());
    m_ui->OpenTest->setEnabled(test);
    m_ui->AssignTest->setEnabled(test && Writable());
    m_ui->DeleteTest->setEnabled(test && Writable());
    UpdateCopyActions();
    m_protocol->setEnabled(test);
    m_analysis->UpdateActions();
}

// `row` is a row of the test list, which must exist. The name is the selected subject's, as the
// list shows the tests of that entry only.
QString RegisterWindow::TestDescription(int row) const
{
    return QStringLiteral("тест от %1 (%2)")
        .arg(m_tests->RowAt(row).moment.toString(QStringLiteral("dd.MM.yyyy HH:mm")), SelectedSubjectName());
}

void RegisterWindow::NewSubjectClick()
{
    if (!Writable())
        return;
    std::optional<Subject> subject = AskSubjectCard(Subject{});
    if (!subject)
        return;
    if (!Reg()->AddSubject(*subject)) {
        Refused();
        ShowRegisterError();
        return;
    }
    Changed(true);
    // Clearing a search that held text already reads the list through textChanged. An empty one
    // sends no signal, so FillSubjects is called as well; without it the new subject would be
    // missing from the list.
    m_ui->Search->clear(); // the new subject must be in view
    FillSubjects();
    SelectSubject(subject->id);
}

// Shows the card for a new or an existing subject. Empty when the dialog was cancelled and also
// when no name was entered, so callers need no check of the name. If the groups cannot be read,
// the dialog simply knows none.
std::optional<Subject> RegisterWindow::AskSubjectCard(const Subject& shown)
{
    SubjectDialog dialog(this);
    dialog.SetKnownGroups(Reg()->Groups().value_or(QStringList()));
    dialog.Load(shown);
    if (AppDialogs().Exec(dialog) != QDialog::Accepted)
        return std::nullopt;
    Subject entered = dialog.Entered(shown);
    if (entered.name.isEmpty())
        return std::nullopt;
    return entered;
}

void RegisterWindow::EditSubjectClick()
{
    if (!Writable())
        return;
    // Read afresh from the register and not from the list, so that the dialog starts from what is
    // stored now.
    const std::optional<Subject> subject = ReadSelectedSubject();
    if (!subject)
        return;
    const std::optional<Subject> entered = AskSubjectCard(*subject);
    // A card accepted without changes is not written, so the session gets no news of it.
    if (!entered || *entered == *subject)
        return;
    const Subject& changed = *entered;
    if (!Reg()->UpdateSubject(changed)) {
        Refused();
        ShowRegisterError();
        return;
    }
    Changed(true);
    FillSubjects();
    // The clear() reads the list again through textChanged, so the second SelectSubject looks in a
    // list that the search no longer narrows.
    if (!SelectSubject(changed.id)) { // renamed out of the search: show it anyway
        m_ui->Search->clear();
        SelectSubject(changed.id);
    }
}

void RegisterWindow::DeleteSubjectClick()
{
    // Taken before the question is asked. While its box is open, news from the session can refill
    // the list and move the selection, and the answer must hold for the subject that was named.
    const std::optional<qint64> id = SelectedSubject();
    if (!id || !Writable())
        return;
    TestSelection hers;
    hers.subject = SubjectChoice::Of(*id);
    const qint64 count = Reg()->CountTests(hers).value_or(0);
    const QString name = SelectedSubjectName();
    const QString text = count == 0 ? QStringLiteral("Удалить испытуемого «%1»? Тестов у него нет.").arg(name)
                                    : QStringLiteral("Удалить испытуемого «%1» и его %2?").arg(name, TestCount(count));
    if (!Confirm(this, text))
        return;
    if (!Reg()->DeleteSubject(*id)) {
        Refused();
        ShowRegisterError();
    } else {
        Changed(true);
    }
    // Read again after a failure too, since the list may be behind the register.
    FillSubjects();
}

// The id is taken first, then the window hides, and only then the test is asked for, so the
// register no longer covers the place where the subject answers.
void RegisterWindow::StartTestClick()
{
    const std::optional<qint64> id = SelectedSubject();
    if (!id || !Writable())
        return;
    hide();
    emit startTestRequested(*id);
    // The main window takes the keys: the subject answers there.
    if (QWidget* main = parentWidget())
        main->activateWindow();
}

void RegisterWindow::OpenTestClick()
{
    if (!Reg())
        return;
    const std::optional<StoredTest> test = ReadSelectedTest();
    if (!test)
        return;
    m_report.setTest(*test, AppSession());
    m_report.present(); // beside this window, which stays usable
}

void RegisterWindow::AssignTestClick()
{
    const QList<QUuid> ids = SelectedTests();
    if (ids.isEmpty() || !Writable())
        return;
    // All subjects of the register are offered, not just those that the search or the group leaves
    // in the list. No value means a failed read, an empty list that there is nobody to assign to;
    // each has its own message.
    const std::optional<QList<Subject>> subjects = Reg()->Subjects();
    if (!subjects) {
        ShowRegisterError();
        return;
    }
    if (subjects->isEmpty()) {
        ShowErrorBox(QStringLiteral("В картотеке нет испытуемых: сначала добавьте испытуемого (Ctrl+N)."));
        return;
    }
    const std::optional<qint64> current = SelectedSubject();
    AssignDialog dialog(*subjects, int(ids.size()), current, this);
    if (AppDialogs().Exec(dialog) != QDialog::Accepted)
        return;
    const std::optional<qint64> to = dialog.Chosen();
    // Choosing the present subject again changes nothing and is not written. From "Без имени"
    // `current` is empty and so differs from each subject chosen.
    if (!to || current == to)
        return;
    ChangeTests(ids, [&](const QUuid& id) { return Reg()->AssignTest(id, *to); },
                QStringLiteral("Тест не отнесён к испытуемому"));
}

// Applies `change` to the tests one by one and stops at the first refusal. Of five tests with the
// third refused, two are changed, and the last two are not tried. `refused` opens the message. The
// tests are read again in either case, because some may have changed before the refusal.
void RegisterWindow::ChangeTests(const QList<QUuid>& ids, const std::function<bool(const QUuid&)>& change,
                                 const QString& refused)
{
    for (const QUuid& id : ids)
        if (!change(id)) {
            Refused();
            ShowRegisterError(refused);
            break;
        }
    Changed(false);
    ShowSubject();
}

void RegisterWindow::DeleteTestClick()
{
    const QList<QUuid> ids = SelectedTests();
    if (ids.isEmpty() || !Writable())
        return;
    // A single test is named by its moment, several by their number: for three it asks about "3
    // выделенных теста" and names the subject. The row is read before the question opens, while
    // the selection is still the one `ids` was taken from.
    const QString question = ids.size() == 1
        ? QStringLiteral("Удалить %1?").arg(TestDescription(m_ui->Tests->selectionModel()->selectedRows().first().row()))
        : QStringLiteral("Удалить %1 (%2)?").arg(SelectedTestCount(ids.size()), SelectedSubjectName());
    if (!Confirm(this, question))
        return;
    ChangeTests(ids, [&](const QUuid& id) { return Reg()->DeleteTest(id); }, QStringLiteral("Тест не удалён"));
}

void RegisterWindow::SaveCopyClick()
{
    // A copy writes nothing to the register itself, so one open for reading only will do, and
    // Writable() is not asked.
    if (!Reg())
        return;
    const QString path = AskCopyName(this);
    if (path.isEmpty())
        return;
    if (!Reg()->SaveCopy(path))
        ShowRegisterError(QStringLiteral("Резервная копия не сохранена"));
    else
        ShowStatus(QStringLiteral("Резервная копия картотеки сохранена: %1").arg(QDir::toNativeSeparators(path)));
    ShowSubject();
}

// Describes the test when exactly one is selected. With several it gives their number, for three
// "Выделено: 3 теста.", and with none it is empty.
void RegisterWindow::ShowTestDetails()
{
    const QList<QUuid> ids = SelectedTests();
    if (ids.size() != 1 || !Reg()) {
        m_ui->TestDetails->setText(ids.size() > 1 ? QStringLiteral("Выделено: %1.").arg(TestCount(ids.size()))
                                                  : QString());
        return;
    }
    const std::optional<StoredTest> test = Reg()->Find(ids.first());
    // A test not found only empties the text. This runs on each change of selection, so a message
    // box here would interrupt moving through the list; OpenTestClick does tell the user.
    if (!test) {
        m_ui->TestDetails->clear();
        return;
    }
    QStringList lines;
    lines.append(QStringLiteral("Тест от %1").arg(test->LocalMoment().toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
    // The same words as the results window and the protocol: the one duration format, the
    // one phrase for where the test was taken.
    if (test->choiceTimes.totalMilliseconds)
        lines.last() += QStringLiteral(", длительность %1").arg(DurationText(test->choiceTimes.totalMilliseconds));
    // A ranking that yields no indicators leaves this line out, and the others follow without a
    // gap.
    if (const std::optional<Indicators> indicators = ComputeIndicators(test->Ranking()))
        lines.append(QStringLiteral("%1 %2 · %3 %4 · %5 %6")
                         .arg(IndicatorCode(DeviationIndicator)).arg(indicators->deviation)
                         .arg(IndicatorCode(VegetativeIndicator), indicators->VegetativeText(u','))
                         .arg(IndicatorCode(AnxietyIndicator)).arg(indicators->anxiety));
    // Only the host is taken from the server's address, so nothing else of it gets into the text.
    // It is named for tests taken on this computer; a test that came by a link gets the words of
    // OriginText instead.
    const QString server = AppRegisterIsServer() ? PgAddress::Parse(AppRegisterLocation(), nullptr).value_or(PgAddress()).host
                                                 : QString();
    lines.append(QStringLiteral("Где проведён: %1")
                     .arg(test->origin.IsLink() ? OriginText(test->origin)
                          : server.isEmpty()    ? QStringLiteral("на этом компьютере")
                                                : QStringLiteral("на этом компьютере, картотека на сервере %1").arg(server)));
    // How far the answers can be trusted, as the results window says it.
    lines.append(ValidityOf(test->record, test->contradictory, ValidityLimitsSetting()).Lines());
    if (!test->conclusion.isEmpty())
        lines.append(QStringLiteral("Заключение: %1").arg(test->conclusion));
    m_ui->TestDetails->setText(lines.join(u'\n'));
}
