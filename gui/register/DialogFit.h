// The register's dialogs follow the placement rule of the main windows (ScreenFit): their
// designed size centred over the window that opens them, moved into the screen's available
// area, and only then shrunk, never below what their contents need.
#pragma once

#include <QSize>

class QDialog;

void FitDialog(QDialog* dialog, QSize designed);
