// What the window tests share: the application's windows made fresh for each test, their
// parts found by name, a test clicked card by card as a person would, and pictures of the
// windows for the README.
#pragma once

#include "cards/Palette.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include <functional>

class AboutDialog;
class ScriptedDialogs;
class CardShape;
class ContradictionDialog;
class MainWindow;
class QWidget;
class ReportWindow;
struct TTestResults;

// While it lives, what the program remembers (QSettings: places, choices, folders) goes to a
// scratch folder of its own, never to the user's settings. The first thing of a window
// test's main, before the application.
class TemporarySettings {
public:
    TemporarySettings();
    TemporarySettings(const TemporarySettings&) = delete;
    TemporarySettings& operator=(const TemporarySettings&) = delete;

private:
    QTemporaryDir m_folder;
};

// The start of a register window test: a new register file in `folder` (its path in
// `path`) opened as the application's, a fresh script of dialog answers and fresh windows;
// false, with the reason in the log, when the register or the windows do not open.
bool OpenFreshRegister(const QTemporaryDir& folder, QString* path, std::unique_ptr<ScriptedDialogs>* dialogs);
// Its end: the windows, the register and the answers go.
void CloseFreshRegister(std::unique_ptr<ScriptedDialogs>* dialogs);
// A subject of that name (and birth year) added to the application's register: its id, or
// 0 with the register's reason in the log.
qint64 AddRegisterSubject(const QString& name, std::optional<int> birthYear = {});

// Creates the main window, which makes the others, with nothing remembered from an
// earlier test but the instruction screen turned off, a fixed clock, and shown and active;
// false when it never became exposed.
bool ShowFreshWindows();
// Makes the windows again, as a new run of the program would, and shows the main window;
// false when it never became exposed.
bool ReopenWindows();
// Deletes the windows.
void DestroyWindows();

// The windows of the last ShowFreshWindows.
MainWindow& Main();
ReportWindow& Report();
ContradictionDialog& Contradiction();
AboutDialog& About();

// Runs `visit` once, when `window` is next shown (the results window, say, which is not
// modal: a finished test shows it and goes on).
void WhenShown(QWidget* window, std::function<void()> visit);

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

// The main window's card of a slot (S0 to S4), and how many show.
CardShape* Card(int slot);
int VisibleCards();

// Clicks the card of a slot, which must be showing; the visible card of a colour.
void ClickSlot(int slot, Qt::MouseButton button = Qt::LeftButton);
void ClickColour(TColor colour, Qt::MouseButton button = Qt::LeftButton);

// A test clicked card by card through the main window, by what the cards show: four
// greys by slot; the 28 pairs by a preference order of the eight colours, the earlier one
// winning (every third choice with the right mouse button); the pairs by a cycle that
// leaves the answers contradictory; four-colour sections by the tally ranks 3 1 2 0.
void PlayGreys(const QList<int>& order = {1, 3, 0, 2});
void PlayEightColours(const QList<int>& preference = {3, 4, 2, 1, 5, 0, 6, 7});
void PlayContradictoryEightColours();
void PlayFourColourSections(int sections);
// A whole test without a contradiction, from the greys of a test just started to the
// report.
void PlayWholeTest();

// What the test in progress has recorded so far, for the tests of what a key chose.
int Step();
const TTestResults& Results();
