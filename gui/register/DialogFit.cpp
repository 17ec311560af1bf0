/*
 * Hands ScreenFit a callback that works out a dialog's wanted rectangle anew at each call, then
 * places the dialog once straight away.
 */
#include "gui/register/DialogFit.h"

#include "gui/common/ScreenFit.h"

#include <QDialog>

ScreenFit* FitDialog(QDialog* dialog, QSize designed, const QString& key)
{
    auto* fit = new ScreenFit(
        dialog,
        [dialog, designed] {
            const QWidget* parent = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
            // A designed 300 × 200 with a minimum hint of 350 × 150 becomes 350 × 200.
            const QSize size = (designed.isValid() ? designed : dialog->size()).expandedTo(dialog->minimumSizeHint());
            const QPoint centre = parent ? parent->frameGeometry().center()
                                         : (AvailableAreas().isEmpty() ? QPoint() : AvailableAreas().first().center());
            return QRect(centre - QPoint(size.width() / 2, size.height() / 2), size);
        },
        ScreenFit::Sizeable, key, dialog->minimumSizeHint());
    fit->Place();
    return fit;
}
