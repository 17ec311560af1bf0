// Creates the application's four windows in their order: the main window, the
// contradiction dialog, the results window, the About box.
#pragma once

void CreateWindows();
void DestroyWindows();
