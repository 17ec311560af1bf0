// Start-up: the application object, its title, the main window (which owns the others),
// and the message loop until the main window closes.
#include "gui/common/Application.h"
#include "gui/common/Pictures.h"
#include "gui/main/MainWindow.h"
#include "gui/register/AppRegister.h"

#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

bool HasDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// For the start-up benchmark: with TINTORAL_QUIT_AFTER_FIRST_PAINT set, the application
// ends as soon as the main window has been painted once.
class FirstPaintWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
};

void QuitAfterFirstPaintIfAsked(QWidget* window)
{
    if (qEnvironmentVariableIsSet("TINTORAL_QUIT_AFTER_FIRST_PAINT"))
        window->installEventFilter(new FirstPaintWatch(window));
}

} // namespace

int main(int argc, char** argv)
{
    if (!HasDisplay()) {
        std::fputs("tintoral: no display: start it in a desktop session, or under a virtual one with "
                   "xvfb-run ./build/tintoral\n",
                   stderr);
        return 1;
    }
    TintoralApplication app(argc, argv);
    try {
        app.setWindowIcon(AppIcon());
        MainWindow window;
        QuitAfterFirstPaintIfAsked(&window);
        window.show();
        // The register opens once the window is up: a large file costs the start-up nothing.
        QTimer::singleShot(0, &app, [&app] { OpenAppRegister(RegisterLocationFor(app.arguments())); });
        app.exec();
    } catch (const std::exception& e) {
        ShowErrorBox(QString::fromLocal8Bit(e.what()));
    }
    CloseAppRegister();
    return 0;
}
