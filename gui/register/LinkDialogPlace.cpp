/*
 * Words the register's location for messages and places the link dialogs through ScreenFit. For a
 * server, the message is built from the parsed server name and database, and the raw location text
 * is left out even when parsing fails.
 */
#include "gui/register/LinkDialogPlace.h"

#include "gui/common/ScreenFit.h"
#include "register/PgAddress.h"
#include "register/Register.h"

#include <QDialog>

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
            // The dialog must already have its designed size. Without a parent the centre is half
            // that size, so the rectangle starts at 0,0: for 600 × 400, (300, 200) less (300,
            // 200).
            const QSize size = dialog->size();
            const QWidget* parent = dialog->parentWidget();
            const QPoint centre = parent ? parent->frameGeometry().center() : QPoint(size.width() / 2, size.height() / 2);
            return QRect(centre - QPoint(size.width() / 2, size.height() / 2), size);
        },
        ScreenFit::Sizeable, key, dialog->minimumSizeHint());
    fit->Place();
    return fit;
}
