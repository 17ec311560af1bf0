/*
 * Paints the pictures at run time on a grid of two by two cells, where k % 2 is the column and k /
 * 2 the row.
 */
#include "gui/common/Pictures.h"

#include <QPainter>

QPixmap AppIconPixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::black);
    QPainter p(&pixmap);
    const qreal cell = size / 2.0;
    // At size 32 a cell is 16 and the frame 2: the last square's grey starts at 18 and is 12 wide,
    // its yellow starts at 20 and is 8 wide. The lower limit keeps the frame visible below size
    // 16.
    const qreal frame = qMax<qreal>(1.0, size / 16.0);
    const QColor fills[4] = {QColor(0xFF, 0, 0), QColor(0, 0x80, 0), QColor(0, 0, 0xFF), QColor(0xFF, 0xFF, 0)};
    for (int k = 0; k < 4; ++k) {
        const QRectF outer(k % 2 * cell + frame, k / 2 * cell + frame, cell - 2 * frame, cell - 2 * frame);
        p.fillRect(outer, QColor(0x80, 0x80, 0x80));
        p.fillRect(outer.adjusted(frame, frame, -frame, -frame), fills[k]);
    }
    return pixmap;
}

QIcon AppIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128})
        icon.addPixmap(AppIconPixmap(size));
    return icon;
}

QPixmap CompanionPixmap()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor patches[] = {QColor(0x3A, 0x9B, 0xDC), QColor(0xF2, 0x9E, 0x1F), QColor(0x6C, 0xC0, 0x4A), QColor(0xD9, 0x3B, 0x6A)};
    for (int k = 0; k < 4; ++k) {
        p.setBrush(patches[k]);
        p.setPen(Qt::NoPen);
        // A patch of 7 in a cell of 8, inset by half a pixel, leaves a gap of one pixel between
        // neighbours.
        p.drawRoundedRect(QRectF(k % 2 * 8 + 0.5, k / 2 * 8 + 0.5, 7, 7), 2, 2);
    }
    return pixmap;
}
