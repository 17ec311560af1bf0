/*
 * Paints a flat card and reports presses on it.
 */
#include "gui/main/CardShape.h"

#include "cards/CardColours.h"

#include <QMouseEvent>
#include <QPainter>

CardShape::CardShape(QWidget* parent) : QWidget(parent)
{
    // The fill covers the whole widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
}

void CardShape::SetColour(TColor colour)
{
    m_colour = colour;
    update();
}

void CardShape::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), CardFill(m_colour));
}

void CardShape::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Qt's default double-click handler calls this too, so the second press also emits chosen.
    emit chosen(this, event->timestamp());
}
