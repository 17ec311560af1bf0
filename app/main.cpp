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
#include <functional>

namespace {

// On Linux a window needs an X11 or Wayland display; Windows always has its desktop.
bool HasDisplay()
{
#ifdef _WIN32
    return true;
#else
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform)
        return true;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
#endif
}

// Runs `then` once, from the event loop, after the window has first been painted.
class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget* window, std::function<void()> then) : QObject(window), m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(qApp, m_then, Qt::QueuedConnection);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_then;
};

// For the start-up benchmark: with TINTORAL_QUIT_AFTER_FIRST_PAINT set, the application
// ends as soon as the main window has been painted once.
void QuitAfterFirstPaintIfAsked(QWidget* window)
{
    if (qEnvironmentVariableIsSet("TINTORAL_QUIT_AFTER_FIRST_PAINT"))
        new FirstPaintWatch(window, [] { QCoreApplication::quit(); });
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
        // The register (Qt SQL, its driver, the file or the server) opens in the first turn
        // of the event loop after the main window has been painted: it delays the first
        // paint no more, and no test can finish before it. (The start-up benchmark ends at
        // the first paint, before it.)
        new FirstPaintWatch(&window, [&app] {
            QTimer::singleShot(0, &app, [&app] {
                KeepDailyCopies(); // in the background, once a day
                OpenAppRegister(RegisterLocationFor(app.arguments()));
            });
        });
        QuitAfterFirstPaintIfAsked(&window);
        window.show();
        app.exec();
    } catch (const std::exception& e) {
        ShowProgramFault(QString::fromLocal8Bit(e.what()));
    }
    AppSession().WaitForDailyCopy();
    CloseAppRegister();
    return 0;
}
