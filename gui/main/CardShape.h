// A card of the main window: a borderless filled rectangle; any mouse button pressed on it
// chooses it. The press's time goes with it, so that the window can tell the second half
// of a double click from a choice.
#pragma once

#include "cards/Palette.h"

#include <QWidget>

class CardShape : public QWidget {
    Q_OBJECT
public:
    explicit CardShape(QWidget* parent);
    void SetColour(TColor colour);
    TColor Colour() const { return m_colour; }

signals:
    void chosen(CardShape* card, quint64 timestamp);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TColor m_colour = 0;
};
