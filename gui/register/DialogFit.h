// The register's dialogs follow the placement rule of the main windows (ScreenFit): their
// designed size centred over the window that opens them (over the primary screen when none
// does), moved into the screen's available area, and only then shrunk, never below what
// their contents need.
#pragma once

#include <QSize>
#include <QString>

class QDialog;
class ScreenFit;

// Places the dialog now and again once its frame is known. `designed` is its designed size;
// left invalid, the size the dialog has whenever it is placed (for a dialog that grows with
// what it shows). With a `key`, the place and size the user gives it are remembered there
// (ScreenFit::Remember, when it hides) and taken the next time while they lie on a screen.
ScreenFit* FitDialog(QDialog* dialog, QSize designed, const QString& key = {});
