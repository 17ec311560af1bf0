#include "tests/gui/WindowKit.h"

#include "app/Startup.h"
#include "gui/main/MainWindow.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QSettings>
#include <QString>
#include <QTest>
#include <QWidget>

bool ShowFreshWindows()
{
    QSettings().clear(); // no window place remembered from an earlier test
    CreateWindows();
    FrmCard->SetClock([] { return 1294218423u; });
    FrmCard->show();
    if (!QTest::qWaitForWindowExposed(FrmCard))
        return false;
    FrmCard->activateWindow();
    QCoreApplication::processEvents();
    return true;
}

void Shot(QWidget* window, const char* name)
{
    const QByteArray folder = qgetenv("TINTORAL_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QCoreApplication::processEvents();
    window->grab().save(QString::fromLocal8Bit(folder) + u'/' + QLatin1String(name) + QStringLiteral(".png"));
}
