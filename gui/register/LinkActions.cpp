#include "gui/register/LinkActions.h"

#include "gui/common/Dialogs.h"
#include "gui/register/AppRegister.h"
#include "gui/register/InviteDialog.h"
#include "gui/register/LinksDialog.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDialog>
#include <QMenu>

namespace {

// The subject of the list's current entry: its id (Qt::UserRole, invalid for the entry of
// tests without a subject) and its name.
std::optional<qint64> SubjectOf(const QModelIndex& entry)
{
    const QVariant id = entry.data(Qt::UserRole);
    return entry.isValid() && id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
}

// Runs a link dialog for the list's current subject, when there is one.
template <class Dialog>
void RunForSelected(QWidget* window, const QAbstractItemView* subjects)
{
    Register* reg = AppRegister();
    const QModelIndex entry = subjects->currentIndex();
    const std::optional<qint64> subject = SubjectOf(entry);
    if (!reg || !subject)
        return;
    Dialog dialog(*reg, *subject, entry.data(Qt::DisplayRole).toString(), window);
    AppDialogs().Exec(dialog);
}

} // namespace

void AddLinkActions(QWidget* window, QMenu* menu, QAbstractItemView* subjects)
{
    auto* invite = new QAction(QStringLiteral("Пригласить по ссылке…"), window);
    invite->setObjectName(QStringLiteral("InviteByLink"));
    invite->setToolTip(QStringLiteral("Ссылка, по которой испытуемый пройдёт тест в браузере; результат придёт в картотеку"));
    auto* list = new QAction(QStringLiteral("Ссылки испытуемого…"), window);
    list->setObjectName(QStringLiteral("SubjectLinks"));
    menu->addSeparator();
    menu->addAction(invite);
    menu->addAction(list);

    const auto update = [subjects, invite, list] {
        const Register* reg = AppRegister();
        const bool subject = reg && SubjectOf(subjects->currentIndex());
        invite->setEnabled(subject && !reg->IsReadOnly());
        list->setEnabled(subject);
    };
    // The subject list's current entry is what the actions are for.
    QObject::connect(subjects->selectionModel(), &QItemSelectionModel::currentChanged, invite, update);
    QObject::connect(subjects->model(), &QAbstractItemModel::modelReset, invite, update);
    QObject::connect(menu, &QMenu::aboutToShow, invite, update);
    update();

    QObject::connect(invite, &QAction::triggered, window, [window, subjects] { RunForSelected<InviteDialog>(window, subjects); });
    QObject::connect(list, &QAction::triggered, window, [window, subjects] { RunForSelected<LinksDialog>(window, subjects); });
}
