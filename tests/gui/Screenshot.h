// Pictures of the windows for the README, taken by the window tests on request.
#pragma once

class QWidget;

// With TINTORAL_SCREENSHOTS set to a folder, leaves a picture of the window there as
// NAME.png (run the test under xvfb-run to have it drawn by a real X server).
void Shot(QWidget* window, const char* name);
