// Puts a window at its place on the screen by the rule of placement/Placement.h, remembers
// the place the user gave it (QSettings), and opens it there again while that place lies
// on a screen.
#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QWidget;

// The available areas of the screens (less their panels), the primary's first.
QList<QRect> AvailableAreas();

// The window's title bar and borders as far as they are known: none before the window
// manager has framed it.
QMargins FrameMargins(const QWidget* window);

class ScreenFit : public QObject {
public:
    enum Sizing { Sizeable, FixedSize };

    // designed gives the window's designed place and size: the top left corner of its
    // frame and the size of its client area (QWidget::size()); key names its remembered place in the settings (empty: the
    // place is not remembered). A sizeable window keeps its minimumClient wherever the
    // screen holds it.
    ScreenFit(QWidget* window, std::function<QRect()> designed, Sizing sizing, const QString& key = {},
              QSize minimumClient = {});

    // Puts the window at the remembered or designed place, fitted into its screen.
    void Place();
    // Stores the window's place (its normal one while maximised or full screen) when the
    // user has changed it since Place().
    void Remember() const;

protected:
    // The frame becomes known once the window is first shown: the window is placed again
    // with it, so that its title bar and bottom edge are inside the area too.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    std::function<QRect()> m_designed;
    Sizing m_sizing;
    QString m_key;
    QSize m_minimumClient;
    QMargins m_margins;
    QRect m_placed; // the client rectangle Place() gave the window
};
