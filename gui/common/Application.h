// The application object: its title, its standard error box, and the fonts that stand
// in for the designed ones.
#pragma once

#include <QApplication>
#include <QFont>
#include <QString>

QString ApplicationTitle();

// The application's standard error box: the message (with a full stop appended when its
// last character's code is above the full stop's) under the application's title.
void ShowErrorBox(const QString& message);
QString ErrorBoxText(const QString& message);

// A fault of the program itself (an exception that reached the event loop): its English
// words go to the log, the box says in Russian that the action was not done.
void ShowProgramFault(const QString& reason);

// Message box with the error icon and an OK button.
void ShowErrorMessage(const QString& title, const QString& text);

// Fixed-pitch and sans-serif fonts with Cyrillic, at a pixel height.
QFont FixedFont(int pixelHeight);
QFont SansFont(int pixelHeight, bool bold = false);
QFont MemoFont(int pixelHeight);

class TintoralApplication : public QApplication {
public:
    TintoralApplication(int& argc, char** argv);
    // An exception that would leave an event handler is shown in the error box instead;
    // the application goes on.
    bool notify(QObject* receiver, QEvent* event) override;
};
