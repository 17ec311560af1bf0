/*
 * Saves a widget's rendering as a PNG when the folder variable is set, handling pending events
 * first so queued layout changes show.
 */
#include "tests/gui/Screenshot.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QString>
#include <QWidget>

void Shot(QWidget* window, const char* name)
{
    const QByteArray folder = qgetenv("TINTORAL_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QCoreApplication::processEvents();
    window->grab().save(QString::fromLocal8Bit(folder) + u'/' + QLatin1String(name) + QStringLiteral(".png"));
}
