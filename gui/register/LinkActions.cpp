#include "gui/register/LinkActions.h"

#include "gui/common/Dialogs.h"
#include "gui/common/ScreenFit.h"
#include "gui/register/AppRegister.h"
#include "gui/register/InviteDialog.h"
#include "gui/register/LinksDialog.h"
#include "gui/register/RegisterWindow.h"
#include "register/PgAddress.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDialog>
#include <QMenu>

namespace {

// Runs a link dialog for the window's selected subject, when there is one.
template <class Dialog>
void RunForSelected(RegisterWindow& window)
{
    Register* reg = AppRegister();
    const std::optional<qint64> subject = window.SelectedSubject();
    if (!reg || !subject)
        return;
    Dialog dialog(*reg, *subject, window.SelectedSubjectName(), &window);
    AppDialogs().Exec(dialog);
}

} // namespace

QString RegisterWhere(const Register& reg)
{
    const QString location = reg.Location();
    if (PgAddress::IsServerAddress(location)) {
        QString ignored;
        if (const std::optional<PgAddress> address = PgAddress::Parse(location, &ignored))
            return QStringLiteral("на сервере %1 (база %2)").arg(address->ServerName(), address->database);
        return QStringLiteral("на сервере");
    }
    return QStringLiteral("«%1»").arg(location);
}

ScreenFit* PlaceLinkDialog(QDialog* dialog, const QString& key)
{
    auto* fit = new ScreenFit(
        dialog,
        [dialog] {
            const QSize size = dialog->size();
            const QWidget* parent = dialog->parentWidget();
            const QPoint centre = parent ? parent->frameGeometry().center() : QPoint(size.width() / 2, size.height() / 2);
            return QRect(centre - QPoint(size.width() / 2, size.height() / 2), size);
        },
        ScreenFit::Sizeable, key, dialog->minimumSizeHint());
    fit->Place();
    return fit;
}

void AddLinkActions(RegisterWindow& window, QMenu* menu)
{
    auto* invite = new QAction(QStringLiteral("Пригласить по ссылке…"), &window);
    invite->setObjectName(QStringLiteral("InviteByLink"));
    invite->setToolTip(QStringLiteral("Ссылка, по которой испытуемый пройдёт тест в браузере; результат придёт в картотеку"));
    auto* list = new QAction(QStringLiteral("Ссылки испытуемого…"), &window);
    list->setObjectName(QStringLiteral("SubjectLinks"));
    menu->addSeparator();
    menu->addAction(invite);
    menu->addAction(list);

    const auto update = [&window, invite, list] {
        const Register* reg = AppRegister();
        const bool subject = reg && window.SelectedSubject();
        invite->setEnabled(subject && !reg->IsReadOnly());
        list->setEnabled(subject);
    };
    // The subject list's current entry is what the actions are for.
    auto* subjects = window.findChild<QAbstractItemView*>(QStringLiteral("Subjects"));
    QObject::connect(subjects->selectionModel(), &QItemSelectionModel::currentChanged, invite, update);
    QObject::connect(subjects->model(), &QAbstractItemModel::modelReset, invite, update);
    QObject::connect(menu, &QMenu::aboutToShow, invite, update);
    update();

    QObject::connect(invite, &QAction::triggered, &window, [&window] { RunForSelected<InviteDialog>(window); });
    QObject::connect(list, &QAction::triggered, &window, [&window] { RunForSelected<LinksDialog>(window); });
}
