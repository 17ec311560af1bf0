// What the window tests share: fresh windows for each test, their parts found by name, and
// pictures of them for the README.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Creates the application's windows with nothing remembered from an earlier test, a fixed
// clock, and the main window shown and active; false when it never became exposed.
bool ShowFreshWindows();

// With TINTORAL_SCREENSHOTS set to a folder, leaves a picture of the window there as
// NAME.png (run the test under xvfb-run to have it drawn by a real X server).
void Shot(QWidget* window, const char* name);

// A widget or action of a window, found by its designed object name.
template <class T>
T* Part(QObject* window, const char* name)
{
    T* part = window->findChild<T*>(QLatin1String(name));
    if (!part)
        qFatal("%s has no %s", qPrintable(window->objectName()), name);
    return part;
}
