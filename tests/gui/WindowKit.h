// What the window tests share: fresh windows for each test, and pictures of them for the README.
#pragma once

class QWidget;

// Creates the application's windows with nothing remembered from an earlier test, a fixed
// clock, and the main window shown and active; false when it never became exposed.
bool ShowFreshWindows();

// With TINTORAL_SCREENSHOTS set to a folder, leaves a picture of the window there as
// NAME.png (run the test under xvfb-run to have it drawn by a real X server).
void Shot(QWidget* window, const char* name);
