// The yardstick of the start-up benchmark: a bare Qt main window with a menu bar, ended
// after its first paint like the application under TINTORAL_QUIT_AFTER_FIRST_PAINT.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

namespace {

class Window : public QMainWindow {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QMainWindow::paintEvent(event);
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Window window;
    window.menuBar()->addAction(QStringLiteral("&Начать"));
    window.resize(587, 640);
    window.show();
    return app.exec();
}
