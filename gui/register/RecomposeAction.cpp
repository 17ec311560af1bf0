/*
 * Composes the report of one stored test again and puts it in place of the old one.
 * AddRecomposeAction makes the menu entry and keeps its enabled state up to date; a click runs
 * Recompose, which reads the test and its subject afresh, composes, compares, asks and only then
 * writes. `changed` is reached after a successful write alone.
 */
#include "gui/register/RecomposeAction.h"

#include "gui/common/Application.h"
#include "gui/common/Dialogs.h"
#include "gui/common/FailureMessage.h"
#include "gui/register/AppRegister.h"
#include "register/FinishedTest.h"
#include "register/TestListModel.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>

namespace {

// Empty unless the table shows a TestListModel with exactly one row selected: two selected rows
// give no id rather than the first one's. A table without a model has no selection model, hence
// the check.
std::optional<QUuid> OnlySelected(const QTableView* tests)
{
    const auto* model = qobject_cast<const TestListModel*>(tests->model());
    const QModelIndexList rows = tests->selectionModel() ? tests->selectionModel()->selectedRows() : QModelIndexList();
    if (!model || rows.size() != 1)
        return std::nullopt;
    return model->RowAt(rows.first().row()).id;
}

void Recompose(QWidget* window, const QTableView* tests, const std::function<void(const QString&)>& status,
               const std::function<void()>& changed)
{
    Register* reg = AppRegister();
    const std::optional<QUuid> id = OnlySelected(tests);
    if (!reg || reg->IsReadOnly() || !id)
        return;
    // Words the register's last failure, so it must be called right after the call that failed,
    // before another call to the register.
    const auto failed = [&] {
        ShowFailure(QStringLiteral("Отчёт не пересоставлен"), FailureOf(*reg), AppRegisterLocation());
    };
    const std::optional<StoredTest> test = reg->Find(*id);
    if (!test) {
        if (reg->LastError().isEmpty())
            ShowErrorBox(QStringLiteral("Тест удалён из картотеки, возможно, в другом окне."));
        else
            failed();
        return;
    }
    std::optional<Subject> subject;
    // A test without a subject goes on with `subject` empty, and so does one whose subject is no
    // longer found. A failed read stops here, since going on would choose the gender without the
    // subject's card.
    if (test->subjectId) {
        subject = reg->FindSubject(*test->subjectId);
        if (!subject && !reg->LastError().isEmpty()) {
            failed();
            return;
        }
    }
    const TextGender gender = GenderOfSubject(subject);
    const QString moment = test->LocalMoment().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    const QString rendering = gender == TextGender::Feminine ? QStringLiteral("в женском роде") : QStringLiteral("в мужском роде");
    QString why;
    const std::optional<StoredTest> recomposed = RecomposeReport(*test, gender, &why);
    if (!recomposed) {
        ShowErrorBox(QStringLiteral("Отчёт теста от %1 не пересоставлен: его ответы не воспроизводятся в тот же результат.").arg(moment));
        return;
    }
    // Both the lines and the keys must come out the same to stop here; a difference in either one
    // leads on to the question.
    if (recomposed->reportLines == test->reportLines && recomposed->keys == test->keys) {
        status(QStringLiteral("Отчёт теста от %1 не изменился: он уже составлен %2").arg(moment, rendering));
        return;
    }
    // Carries its own leading space, so that a test without a subject leaves no double space in
    // the question.
    const QString who = subject ? QStringLiteral(" (%1)").arg(subject->name) : QString();
    QMessageBox box(QMessageBox::Question, QStringLiteral("Картотека"),
                    QStringLiteral("Пересоставить отчёт теста от %1%2 %3? Ответы останутся прежними, отчёт в картотеке "
                                   "будет заменён новым.")
                        .arg(moment, who, rendering),
                    QMessageBox::Yes | QMessageBox::No, window);
    box.setObjectName(QStringLiteral("DlgRecompose"));
    box.setDefaultButton(QMessageBox::No);
    if (AppDialogs().Exec(box) != QMessageBox::Yes)
        return;
    if (!reg->ReplaceReport(*recomposed)) {
        failed();
        return;
    }
    status(QStringLiteral("Отчёт теста от %1 пересоставлен %2").arg(moment, rendering));
    changed();
}

} // namespace

void AddRecomposeAction(QWidget* window, QMenu* menu, QTableView* tests, std::function<void(const QString&)> status,
                        std::function<void()> changed)
{
    auto* action = new QAction(QStringLiteral("Пересоставить отчёт"), window);
    action->setObjectName(QStringLiteral("RecomposeReport"));
    action->setToolTip(QStringLiteral("Составить отчёт теста заново по его ответам, в роде, который сейчас записан у испытуемого"));
    menu->addAction(action);
    // The lambda holds copies of both functions, since it runs after this call has returned. With
    // `window` as context the connection ends with the window.
    QObject::connect(action, &QAction::triggered, window,
                     [window, tests, status, changed] { Recompose(window, tests, status, changed); });
    const auto update = [tests, action] {
        const Register* reg = AppRegister();
        action->setEnabled(reg && !reg->IsReadOnly() && OnlySelected(tests).has_value());
    };
    // Checked again as the menu opens, because the register can be replaced without any change of
    // selection. The selection model is connected once below, so the table needs its model before
    // this call.
    QObject::connect(menu, &QMenu::aboutToShow, action, update);
    if (tests->selectionModel())
        QObject::connect(tests->selectionModel(), &QItemSelectionModel::selectionChanged, action, update);
    update();
}
