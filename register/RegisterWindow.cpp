/*
 * Runs the window that lists subjects and the tests of the selected one, and carries out the
 * commands on both. Run calls Reload, which fetches the register and fills the subjects;
 * FillSubjects leads to ShowSubject, which fills the card and the tests, and that ends in
 * UpdateActions. Commands that change the register go back into this chain at the point their
 * change requires. m_register may be null, and then nothing is read or written. The test list can
 * hold a reading of the register open, so it is cleared before a deletion or a copy.
 */
#include "register/RegisterWindow.h"

#include "app/Application.h"
#include "app/Dialogs.h"
#include "cards/Palette.h"
#include "register/AppRegister.h"
#include "register/OutboxBar.h"
#include "register/Register.h"
#include "register/SubjectDialog.h"
#include "register/TestListModel.h"
#include "report/Result.h"

#include "ui_RegisterWindow.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QMessageBox>
#include <QPainter>
#include <QSqlQuery>
#include <QStyledItemDelegate>

TFrmRegister* FrmRegister = nullptr;

// Names the list entry for tests whose subject is NULL. FillSubjects also matches the search
// against it, so another wording changes which searches show the entry.
const QString TFrmRegister::WithoutSubject = QStringLiteral("Без имени");

namespace {

int ExecModal(QDialog& dialog) { return AppDialogs().Exec(dialog); }

// A yes/no question: only "yes" says yes.
bool Confirm(QWidget* parent, const QString& text)
{
    return AppDialogs().Message(QMessageBox::Question, QStringLiteral("Картотека"), text,
                                QMessageBox::Yes | QMessageBox::No, parent)
           == QMessageBox::Yes;
}

// Returns the chosen path, which the caller takes as a cancel when empty. AnyFile allows a name
// that does not exist yet, and the suffix is added to a name typed without one.
QString AskCopyName(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Сохранить копию картотеки"));
    dialog.setObjectName(QStringLiteral("DlgSaveCopy"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Картотека (*.sqlite)"));
    dialog.setDefaultSuffix(QStringLiteral("sqlite"));
    return AppDialogs().AskFileName(dialog);
}

// "1 тест", "3 теста", "11 тестов".
QString TestCount(qint64 n)
{
    // Russian picks the form by the last digit, except for 11 to 14: 21 gives "тест" and 11
    // "тестов", 22 gives "теста" and 112 "тестов".
    const qint64 last = n % 10, lastTwo = n % 100;
    const char* word = (last == 1 && lastTwo != 11) ? "тест"
                       : (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) ? "теста"
                                                                                   : "тестов";
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(word));
}

// TColor keeps red in the lowest byte, the reverse of the usual RGB order: 0x0080FF is red 255,
// green 128, blue 0.
QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The ranking as a row of eight small squares in the cards' own colours.
class RankingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int Side = 14, Gap = 3;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index); // background and selection
        const QList<int> ranking = index.data(TestListModel::RankingRole).value<QList<int>>();
        const int top = option.rect.top() + (option.rect.height() - Side) / 2;
        int left = option.rect.left() + Gap;
        // The view uses the same painter for other cells, so the pen and brush set here must be
        // undone at the end.
        painter->save();
        painter->setPen(QColor(0x80, 0x80, 0x80));
        for (int colour : ranking) {
            // Each number of the ranking is used directly as an index, so it must lie within
            // EightColors.
            painter->setBrush(ToQColor(EightColors[colour]));
            // The one-pixel outline adds a pixel to the width and height, so Side - 1 draws a
            // square of exactly Side pixels.
            painter->drawRect(left, top, Side - 1, Side - 1);
            left += Side + Gap;
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Eight squares with a gap on both sides of each: 8 * 17 + 3 = 139 wide, and 14 + 6 = 20
        // high.
        return {8 * (Side + Gap) + Gap, Side + 2 * Gap};
    }
};

} // namespace

TFrmRegister::TFrmRegister(QWidget* parent) : QDialog(parent), ui(new Ui::TFrmRegister)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FrmRegister"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    m_tests = new TestListModel(this);
    ui->Tests->setModel(m_tests);
    // The view does not take ownership of a delegate, so the table is made its parent and deletes
    // it.
    ui->Tests->setItemDelegateForColumn(TestListModel::RankingColumn, new RankingDelegate(ui->Tests));
    ui->Tests->verticalHeader()->hide();
    ui->Tests->verticalHeader()->setDefaultSectionSize(RankingDelegate::Side + 2 * RankingDelegate::Gap + 2);
    ui->Tests->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->Tests->horizontalHeader()->setStretchLastSection(true);
    ui->Contents->setStretchFactor(1, 1);
    ui->Contents->setSizes({260, 600});

    // A button with a default action takes over its text and enabled state, so UpdateActions only
    // has to deal with the actions.
    const std::pair<QAction*, QToolButton*> buttons[] = {
        {ui->NewSubject, ui->BtnNewSubject}, {ui->EditSubject, ui->BtnEditSubject},
        {ui->DeleteSubject, ui->BtnDeleteSubject}, {ui->StartTest, ui->BtnStartTest},
        {ui->OpenTest, ui->BtnOpenTest}, {ui->AssignTest, ui->BtnAssignTest},
        {ui->DeleteTest, ui->BtnDeleteTest}, {ui->SaveCopy, ui->BtnSaveCopy}};
    for (auto [action, button] : buttons)
        button->setDefaultAction(action);
    ui->BtnStartTest->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QFont bold = ui->BtnStartTest->font();
    bold.setBold(true);
    ui->BtnStartTest->setFont(bold);

    connect(ui->NewSubject, &QAction::triggered, this, &TFrmRegister::NewSubjectClick);
    connect(ui->EditSubject, &QAction::triggered, this, &TFrmRegister::EditSubjectClick);
    connect(ui->DeleteSubject, &QAction::triggered, this, &TFrmRegister::DeleteSubjectClick);
    connect(ui->StartTest, &QAction::triggered, this, &TFrmRegister::StartTestClick);
    connect(ui->OpenTest, &QAction::triggered, this, &TFrmRegister::OpenTestClick);
    connect(ui->AssignTest, &QAction::triggered, this, &TFrmRegister::AssignTestClick);
    connect(ui->DeleteTest, &QAction::triggered, this, &TFrmRegister::DeleteTestClick);
    connect(ui->SaveCopy, &QAction::triggered, this, &TFrmRegister::SaveCopyClick);
    connect(ui->Search, &QLineEdit::textChanged, this, &TFrmRegister::FillSubjects);
    // FillSubjects clears the list and sets the row, and both emit this signal. While m_filling is
    // set they are ignored, so that the tests are not read for a half-filled list.
    connect(ui->Subjects, &QListWidget::currentRowChanged, this, [this] {
        if (!m_filling)
            ShowSubject();
    });
    connect(ui->Subjects, &QListWidget::itemDoubleClicked, this, &TFrmRegister::EditSubjectClick);
    connect(ui->Tests, &QTableView::doubleClicked, this, &TFrmRegister::OpenTestClick);
    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    connect(ui->Tests->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFrmRegister::UpdateActions);
    connect(m_tests, &TestListModel::readFailed, this, [this](const QString& reason) { ShowProblem(reason); });

    // Where the register is, the tests waiting for the server, "Подключение…".
    auto* outbox = new OutboxBar(this);
    // Reload finds the bar again as a child of this window, so it must exist before the first
    // Reload.
    ui->Layout->addWidget(outbox);
    connect(outbox, &OutboxBar::registerChanged, this, &TFrmRegister::Reload);
    AddAnalysisActions();
}

TFrmRegister::~TFrmRegister() { delete ui; }

// Shows the window modally and returns the subject to start a test for, or nothing when it was
// closed in another way. The choice is reset first, so one from an earlier run cannot come back.
std::optional<qint64> TFrmRegister::Run()
{
    m_startFor.reset();
    Reload();
    const int result = ExecModal(*this);
    m_tests->Clear(); // no reading of the register stays open while the window is closed
    return result == QDialog::Accepted ? m_startFor : std::nullopt;
}

// False also when there is no register, so callers that check this may use m_register without a
// test of their own.
bool TFrmRegister::Writable() const { return m_register && !m_register->IsReadOnly(); }

// An empty text hides the line, which is how an earlier problem is taken away.
void TFrmRegister::ShowProblem(const QString& text)
{
    ui->Problem->setText(text);
    ui->Problem->setVisible(!text.isEmpty());
}

// Fetches the register anew, since it may be another one after the outbox bar reports a change,
// and rebuilds all that is shown from it.
void TFrmRegister::Reload()
{
    m_register = AppRegister();
    // Done before the check below, so that the bar is refreshed even when the register cannot be
    // used.
    findChild<OutboxBar*>()->Refresh();
    if (!m_register) {
        // Nothing of a register that cannot be used is read or written this session.
        const QString problem = AppRegisterProblem();
        ShowProblem(QStringLiteral("Картотека недоступна: %1")
                        .arg(problem.isEmpty() ? QStringLiteral("не открыта") : problem));
        m_tests->Clear();
        ui->Subjects->clear();
        ui->SubjectCard->clear();
        ui->Contents->setEnabled(false);
        UpdateActions();
        return;
    }
    ShowProblem(m_register->IsReadOnly()
                    ? QStringLiteral("Картотека открыта только для чтения: %1").arg(m_register->ReadOnlyReason())
                    : QString());
    ui->Contents->setEnabled(true);
    // The subject of the newest test comes first into view.
    std::optional<qint64> newest;
    QSqlQuery q(m_register->Database());
    q.setForwardOnly(true);
    // When the newest test has no subject, or there are no tests, `newest` stays empty, and
    // SelectSubject then looks for the entry without a subject.
    if (q.exec(QStringLiteral("SELECT subject_id FROM tests ORDER BY moment DESC LIMIT 1")) && q.next()
        && !q.value(0).isNull())
        newest = q.value(0).toLongLong();
    // Ends this reading before the queries that follow.
    q.finish();
    FillSubjects();
    // The newest test's subject may be hidden by the search; the first entry is taken instead.
    if (!SelectSubject(newest) && ui->Subjects->count() > 0)
        ui->Subjects->setCurrentRow(0);
}

// Runs at each change of the search text and after changes to subjects. When the read fails, the
// list stays as it was and only the problem line changes.
void TFrmRegister::FillSubjects()
{
    if (!m_register)
        return;
    const QString search = ui->Search->text().trimmed();
    const std::optional<QList<Subject>> subjects = m_register->Subjects(search);
    if (!subjects) {
        ShowProblem(m_register->LastError());
        return;
    }
    // Keep the selection when the entry stays listed.
    const QVariant selected = ui->Subjects->currentItem() ? ui->Subjects->currentItem()->data(SubjectIdRole) : QVariant();
    const bool hadSelection = ui->Subjects->currentItem() != nullptr;
    m_filling = true;
    ui->Subjects->clear();
    // The entry obeys the search like a name: "имен" keeps it listed, whatever the case of the
    // letters.
    if (search.isEmpty() || WithoutSubject.contains(search, Qt::CaseInsensitive)) {
        auto* item = new QListWidgetItem(WithoutSubject, ui->Subjects);
        QFont italic = item->font();
        italic.setItalic(true);
        item->setFont(italic);
    }
    for (const Subject& subject : *subjects) {
        auto* item = new QListWidgetItem(subject.name, ui->Subjects);
        item->setData(SubjectIdRole, subject.id);
    }
    int row = -1;
    if (hadSelection)
        for (int k = 0; k < ui->Subjects->count() && row < 0; ++k)
            if (ui->Subjects->item(k)->data(SubjectIdRole) == selected)
                row = k;
    // The former entry is gone or filtered out: take the first one. With an empty list the row
    // stays -1, which means no selection.
    if (row < 0 && ui->Subjects->count() > 0)
        row = 0;
    ui->Subjects->setCurrentRow(row);
    m_filling = false;
    // The signal was ignored during the filling, so the card and tests are brought up to date
    // here, once.
    ShowSubject();
}

// Without an id it looks for the entry without a subject. False means that the entry is not
// listed, and the selection is then left alone. Selecting the row that is already current emits no
// signal, so nothing is read again.
bool TFrmRegister::SelectSubject(std::optional<qint64> subjectId)
{
    for (int k = 0; k < ui->Subjects->count(); ++k) {
        const QVariant id = ui->Subjects->item(k)->data(SubjectIdRole);
        if (subjectId ? (id.isValid() && id.toLongLong() == *subjectId) : !id.isValid()) {
            ui->Subjects->setCurrentRow(k);
            return true;
        }
    }
    return false;
}

// Tells the entry without a subject from an empty selection; SelectedSubject gives nullopt for
// both.
bool TFrmRegister::IsWithoutSubjectSelected() const
{
    const QListWidgetItem* item = ui->Subjects->currentItem();
    return item && !item->data(SubjectIdRole).isValid();
}

std::optional<qint64> TFrmRegister::SelectedSubject() const
{
    const QListWidgetItem* item = ui->Subjects->currentItem();
    if (!item || !item->data(SubjectIdRole).isValid())
        return std::nullopt;
    return item->data(SubjectIdRole).toLongLong();
}

// Fills the card and the tests for the current entry. It reads everything again, so it also serves
// as the refresh after a test was moved or deleted.
void TFrmRegister::ShowSubject()
{
    if (!m_register || !ui->Subjects->currentItem()) {
        m_tests->Clear();
        ui->SubjectCard->clear();
        UpdateActions();
        return;
    }
    const std::optional<qint64> id = SelectedSubject();
    QStringList card;
    TestFilter filter;
    if (id) {
        filter.subjectId = id;
        if (const std::optional<Subject> subject = m_register->FindSubject(*id)) {
            card.append(subject->name);
            if (subject->birthYear)
                card.append(QStringLiteral("%1 г. р.").arg(*subject->birthYear));
            if (!subject->sex.isEmpty())
                card.append(subject->sex);
        }
    } else {
        filter.withoutSubject = true;
        card.append(WithoutSubject);
    }
    // A count that cannot be read is left out of the card, and the rest is still shown.
    if (const std::optional<qint64> count = m_register->CountTests(filter))
        card.append(TestCount(*count));
    QString text = card.join(QStringLiteral("  ·  "));
    // The note is added after the join, so that it stands on a line of its own below the other
    // details.
    if (id)
        if (const std::optional<Subject> subject = m_register->FindSubject(*id); subject && !subject->note.isEmpty())
            text += u'\n' + subject->note;
    ui->SubjectCard->setText(text);
    QString error;
    if (!m_tests->ShowTests(m_register->Database(), id, &error))
        ShowProblem(error);
    // Selecting the first test gives the test commands something to act on at once.
    if (m_tests->rowCount() > 0)
        ui->Tests->selectRow(0);
    // Needed also when the list came out empty, since no row is selected then to trigger the
    // update.
    UpdateActions();
}

std::optional<QUuid> TFrmRegister::SelectedTest() const
{
    const QModelIndexList rows = ui->Tests->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    return m_tests->RowAt(rows.first().row()).id;
}

// Opening a test and saving a copy need only a readable register, so they stay available when it
// is read-only. Everything else here needs a writable one, and starting a test also needs a real
// subject, not the entry without one.
void TFrmRegister::UpdateActions()
{
    const bool subject = m_register && SelectedSubject().has_value();
    const bool test = m_register && SelectedTest().has_value();
    ui->NewSubject->setEnabled(Writable());
    ui->EditSubject->setEnabled(subject && Writable());
    ui->DeleteSubject->setEnabled(subject && Writable());
    ui->StartTest->setEnabled(subject && Writable());
    ui->OpenTest->setEnabled(test);
    ui->AssignTest->setEnabled(test && Writable());
    ui->DeleteTest->setEnabled(test && Writable());
    ui->SaveCopy->setEnabled(m_register != nullptr);
    UpdateAnalysisActions();
}

QString TFrmRegister::TestDescription(int row) const
{
    const QListWidgetItem* item = ui->Subjects->currentItem();
    return QStringLiteral("тест от %1 (%2)")
        .arg(m_tests->RowAt(row).moment.toString(QStringLiteral("dd.MM.yyyy HH:mm")),
             item ? item->text() : WithoutSubject);
}

// Like the other commands, it checks its conditions itself and does not rely on the action being
// disabled. A name left empty adds nothing.
void TFrmRegister::NewSubjectClick()
{
    if (!Writable())
        return;
    TFrmSubject dialog(this);
    dialog.Load(Subject{});
    if (ExecModal(dialog) != QDialog::Accepted)
        return;
    Subject subject = dialog.Entered(Subject{});
    if (subject.name.isEmpty())
        return;
    if (!m_register->AddSubject(subject)) {
        ShowErrorBox(m_register->LastError());
        return;
    }
    ui->Search->clear(); // the new subject must be in view
    // Clearing the search refills the list only if there was text in it, so the list is filled
    // here for the case that it was empty already.
    FillSubjects();
    SelectSubject(subject.id);
}

// Reads the subject again before editing, so the dialog starts from what is stored now and not
// from the list's text. Double-clicking the entry without a subject ends at the first check, since
// it has no id.
void TFrmRegister::EditSubjectClick()
{
    const std::optional<qint64> id = SelectedSubject();
    if (!id || !Writable())
        return;
    const std::optional<Subject> subject = m_register->FindSubject(*id);
    if (!subject) {
        // Nothing found and no error means that the subject is gone; otherwise the read itself
        // failed and its error is shown.
        ShowErrorBox(m_register->LastError().isEmpty() ? QStringLiteral("Испытуемый удалён из картотеки")
                                                       : m_register->LastError());
        FillSubjects();
        return;
    }
    TFrmSubject dialog(this);
    dialog.Load(*subject);
    if (ExecModal(dialog) != QDialog::Accepted)
        return;
    const Subject changed = dialog.Entered(*subject);
    // Nothing is written when the name was emptied or no field was changed.
    if (changed.name.isEmpty() || changed == *subject)
        return;
    if (!m_register->UpdateSubject(changed)) {
        ShowErrorBox(m_register->LastError());
        return;
    }
    FillSubjects();
    if (!SelectSubject(changed.id)) { // renamed out of the search: show it anyway
        // Clearing the text refills the list at once through the search signal, so the entry is
        // there for the next line to select.
        ui->Search->clear();
        SelectSubject(changed.id);
    }
}

// Deleting a subject takes its tests with it, by the schema's ON DELETE CASCADE, which is why the
// question gives their number.
void TFrmRegister::DeleteSubjectClick()
{
    const std::optional<qint64> id = SelectedSubject();
    if (!id || !Writable())
        return;
    TestFilter filter;
    filter.subjectId = id;
    const qint64 count = m_register->CountTests(filter).value_or(0);
    const QString name = ui->Subjects->currentItem()->text();
    const QString text = count == 0 ? QStringLiteral("Удалить испытуемого «%1»? Тестов у него нет.").arg(name)
                                    : QStringLiteral("Удалить испытуемого «%1» и его %2?").arg(name, TestCount(count));
    if (!Confirm(this, text))
        return;
    m_tests->Clear(); // no reading open over what goes
    if (!m_register->DeleteSubject(*id))
        ShowErrorBox(m_register->LastError());
    // Runs after a failed deletion too, because the test list was cleared above and must be filled
    // again. After a successful one the old id is no longer found and the first entry is selected.
    FillSubjects();
}

void TFrmRegister::StartTestClick()
{
    const std::optional<qint64> id = SelectedSubject();
    if (!id || !Writable())
        return;
    // Set before accept, which ends the modal loop in Run; Run then returns this id.
    m_startFor = id;
    accept();
}

void TFrmRegister::OpenTestClick()
{
    const std::optional<QUuid> id = SelectedTest();
    if (!id || !m_register)
        return;
    const std::optional<StoredTest> test = m_register->Find(*id);
    if (!test) {
        ShowErrorBox(m_register->LastError().isEmpty() ? QStringLiteral("Тест удалён из картотеки")
                                                       : m_register->LastError());
        return;
    }
    // Shows the report lines as stored with the test; nothing is computed anew.
    FrmRes->ShowReport(test->reportLines);
}

// Moves the selected test to another subject, or gives one to a test that had none.
void TFrmRegister::AssignTestClick()
{
    const std::optional<QUuid> id = SelectedTest();
    if (!id || !Writable())
        return;
    // Asks without the search text, so that subjects hidden from the list can be chosen too.
    const std::optional<QList<Subject>> subjects = m_register->Subjects();
    if (!subjects) {
        ShowErrorBox(m_register->LastError());
        return;
    }
    if (subjects->isEmpty()) {
        ShowErrorBox(QStringLiteral("В картотеке нет испытуемых: сначала добавьте испытуемого"));
        return;
    }
    // Built in the order of `subjects`, so a position in one list is the same position in the
    // other. The birth year helps to tell people of the same name apart.
    QStringList names;
    for (const Subject& s : *subjects)
        names.append(s.birthYear ? QStringLiteral("%1 (%2)").arg(s.name).arg(*s.birthYear) : s.name);
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("DlgAssign"));
    dialog.setWindowTitle(QStringLiteral("Отнести тест к испытуемому"));
    dialog.setLabelText(QStringLiteral("Испытуемый:"));
    dialog.setComboBoxItems(names);
    dialog.setComboBoxEditable(false);
    const std::optional<qint64> current = SelectedSubject();
    // Starts the dialog at the present subject. A test without one leaves the dialog's own first
    // choice.
    for (qsizetype k = 0; k < subjects->size(); ++k)
        if (current && (*subjects)[k].id == *current)
            dialog.setTextValue(names[k]);
    if (ExecModal(dialog) != QDialog::Accepted)
        return;
    const qsizetype chosen = names.indexOf(dialog.textValue());
    if (chosen < 0)
        return;
    const qint64 to = (*subjects)[chosen].id;
    // Choosing the present subject again writes nothing. For a test without a subject `current` is
    // empty and never equals `to`.
    if (current == to)
        return;
    if (!m_register->AssignTest(*id, to)) {
        ShowErrorBox(m_register->LastError());
        return;
    }
    // The test now belongs to another entry, so it has to leave the list on view.
    ShowSubject();
}

void TFrmRegister::DeleteTestClick()
{
    const QModelIndexList rows = ui->Tests->selectionModel()->selectedRows();
    if (rows.isEmpty() || !Writable())
        return;
    const int row = rows.first().row();
    // The id and the description are taken while the model still has its rows, because Clear below
    // empties it.
    const QUuid id = m_tests->RowAt(row).id;
    if (!Confirm(this, QStringLiteral("Удалить %1?").arg(TestDescription(row))))
        return;
    m_tests->Clear();
    if (!m_register->DeleteTest(id))
        ShowErrorBox(m_register->LastError());
    // Fills the list again whether or not the deletion succeeded, since it was cleared either way.
    ShowSubject();
}

// Works on a read-only register as well, since only a new file is written.
void TFrmRegister::SaveCopyClick()
{
    if (!m_register)
        return;
    const QString path = AskCopyName(this);
    if (path.isEmpty())
        return;
    // A copy is made with no reading of the register open.
    const std::optional<qint64> subject = SelectedSubject();
    const bool without = IsWithoutSubjectSelected();
    m_tests->Clear();
    if (!m_register->SaveCopy(path))
        ShowErrorBox(m_register->LastError());
    // Brings back the test list cleared for the copy, also when the copy failed. With no entry
    // selected there was nothing to bring back.
    if (without || subject)
        ShowSubject();
}
