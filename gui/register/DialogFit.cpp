/*
 * Hands ScreenFit a callback that works out the dialog's wished rectangle, then places the dialog;
 * call it once the contents are laid out.
 */
#include "gui/register/DialogFit.h"

#include "gui/common/ScreenFit.h"

#include <QDialog>

void FitDialog(QDialog* dialog, QSize designed)
{
    auto* fit = new ScreenFit(
        dialog,
        [dialog, designed] {
            const QWidget* parent = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
            // A side designed smaller than the contents need, such as 0, grows to the minimum
            // hint.
            const QSize size = designed.expandedTo(dialog->minimumSizeHint());
            const QPoint centre = parent ? parent->frameGeometry().center()
                                         : (AvailableAreas().isEmpty() ? QPoint() : AvailableAreas().first().center());
            return QRect(centre - QPoint(size.width() / 2, size.height() / 2), size);
        },
        ScreenFit::Sizeable, QString(), dialog->minimumSizeHint());
    fit->Place();
}
