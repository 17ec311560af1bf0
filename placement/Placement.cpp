#include "placement/Placement.h"

namespace {

// One axis: the length shrinks only to what the area holds, then the start moves back
// into the area (up or left first, so that an overlong window shows its top and left).
void Fit(int& start, int& length, int areaStart, int areaLength)
{
    if (length > areaLength)
        length = areaLength;
    if (start + length > areaStart + areaLength)
        start = areaStart + areaLength - length;
    if (start < areaStart)
        start = areaStart;
}

} // namespace

QRect FitIntoArea(const QRect& frame, const QRect& area)
{
    int left = frame.left(), top = frame.top(), width = frame.width(), height = frame.height();
    Fit(left, width, area.left(), area.width());
    Fit(top, height, area.top(), area.height());
    return QRect(left, top, width, height);
}

QRect AreaOf(const QRect& frame, const QList<QRect>& areas)
{
    for (const QRect& area : areas)
        if (area.contains(frame.center()))
            return area;
    return areas.isEmpty() ? frame : areas.first();
}

QRect PlaceWindow(const QRect& designed, const QRect& remembered, const QList<QRect>& areas)
{
    bool onScreen = false;
    for (const QRect& area : areas)
        onScreen = onScreen || (!remembered.isNull() && area.contains(remembered.center()));
    const QRect wanted = onScreen ? remembered : designed;
    return FitIntoArea(wanted, AreaOf(wanted, areas));
}
