/*
 * Draws a test's ranking as coloured squares over an ordinary table cell: the colour numbers come
 * from RankingRole, and each square moves the next one right by 17 pixels.
 */
#include "gui/register/RankingDelegate.h"

#include "cards/CardColours.h"
#include "register/TestListModel.h"

#include <QPainter>

void RankingDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index); // background and selection
    const QList<int> ranking = index.data(TestListModel::RankingRole).value<QList<int>>();
    const int top = option.rect.top() + (option.rect.height() - Side) / 2;
    int left = option.rect.left() + Gap;
    painter->save();
    painter->setPen(QColor(0x80, 0x80, 0x80));
    for (int colour : ranking) {
        painter->setBrush(ColourFill(colour));
        // The one-pixel outline is drawn outside this size, so 13 gives a square of 14.
        painter->drawRect(left, top, Side - 1, Side - 1);
        left += Side + Gap;
    }
    painter->restore();
}

QSize RankingDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Eight squares with their gaps: 8 × 17 + 3 = 139 wide, 14 + 6 = 20 high.
    return {8 * (Side + Gap) + Gap, Side + 2 * Gap};
}
