/*
 * Routes the modal dialogs through one replaceable object. AppDialogs() hands out whatever Current
 * points to, and the virtual methods let an installed object answer instead. The base Message and
 * SetUpPrinter build a Qt dialog and pass it to the virtual Exec, so overriding Exec alone catches
 * them too. AskFileName is not virtual: it fits the dialog to the screen, then also runs it
 * through Exec.
 */
#include "gui/common/Dialogs.h"

#include "gui/common/ScreenFit.h"

#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPrintDialog>
#include <QScreen>

#include <algorithm>

namespace {

Dialogs RealDialogs;
// Stays non-null, because UseDialogs turns nullptr into &RealDialogs; AppDialogs dereferences it
// unchecked.
Dialogs* Current = &RealDialogs;

} // namespace

int Dialogs::Exec(QDialog& dialog) { return dialog.exec(); }

void FitFileDialog(QFileDialog& dialog)
{
    // The platform's dialog places itself; Qt's is a widget like the others.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    const QWidget* parent = dialog.parentWidget() ? dialog.parentWidget()->window() : nullptr;
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Room for the title bar and borders the window manager adds, before it has framed the
    // dialog and they are known.
    const QMargins frame = dialog.isVisible() ? FrameMargins(&dialog) : QMargins(4, 32, 4, 4);
    // An available area of 1366 x 728 with margins 4, 32, 4, 4 leaves room for a client of 1358 x
    // 692. Keeping the size within this room also keeps each lower bound below at or under its
    // upper one, as std::clamp requires.
    const QSize room = area.size().shrunkBy(frame);
    const QSize wanted = dialog.size().expandedTo(dialog.sizeHint());
    const QSize size = wanted.boundedTo(room).expandedTo(dialog.minimumSizeHint().boundedTo(room));
    dialog.resize(size);
    const QPoint centre = parent ? parent->frameGeometry().center() : area.center();
    QRect place(centre - QPoint(size.width() / 2, size.height() / 2), size);
    place.moveLeft(std::clamp(place.left(), area.left() + frame.left(), area.right() - frame.right() - size.width() + 1));
    place.moveTop(std::clamp(place.top(), area.top() + frame.top(), area.bottom() - frame.bottom() - size.height() + 1));
    // place is the client rectangle, while move() positions a window by its frame, so the margins
    // are taken off again.
    dialog.move(place.topLeft() - QPoint(frame.left(), frame.top()));
}

QString Dialogs::AskFileName(QFileDialog& dialog)
{
    FitFileDialog(dialog);
    if (Exec(dialog) != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

bool Dialogs::SetUpPrinter(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    return Exec(dialog) == QDialog::Accepted;
}

QMessageBox::StandardButton Dialogs::Message(QMessageBox::Icon icon, const QString& title, const QString& text,
                                             QMessageBox::StandardButtons buttons, QWidget* parent)
{
    QMessageBox box(icon, title, text, buttons, parent);
    return QMessageBox::StandardButton(Exec(box));
}

Dialogs& AppDialogs() { return *Current; }

void UseDialogs(Dialogs* dialogs) { Current = dialogs ? dialogs : &RealDialogs; }
