// Where a window stands on the screen. A window keeps its designed (or remembered) place
// and size wherever they fit in the screen's available area (the screen less its panels);
// where they don't, a side longer than the area first shrinks to the area's, then the
// window moves into the area (up and left where it overhangs the bottom or the right, so
// that it shows its top and left). The rule knows no minimum size: the window's own fit
// (gui/common/ScreenFit) lowers a window's minimum to the size given here. Frames are outer
// rectangles, title bar and borders included.
#pragma once

#include <QList>
#include <QRect>

// The frame moved, then shrunk, into the area.
QRect FitIntoArea(const QRect& frame, const QRect& area);

// The available area a frame belongs to: the first of `areas` (the primary screen's
// first) that holds the frame's centre, else the first.
QRect AreaOf(const QRect& frame, const QList<QRect>& areas);

// Where a window opens: the remembered frame while its centre lies on a screen, else the
// designed one (a null remembered frame: none); fitted into its screen's area.
QRect PlaceWindow(const QRect& designed, const QRect& remembered, const QList<QRect>& areas);
