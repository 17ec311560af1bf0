/*
 * Fits a window's outer frame into the screens and keeps track of where it was put. Place() turns
 * the designed or remembered place into a frame, lets PlaceWindow choose, and records the result
 * in m_placed. The event filter repeats this when the frame margins change, and Remember()
 * compares the window with m_placed to decide whether to store anything.
 */
#include "gui/common/ScreenFit.h"

#include "placement/Placement.h"
#include "settings/Settings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

QList<QRect> AvailableAreas()
{
    QList<QRect> areas;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        areas.append(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            areas.append(screen->availableGeometry());
    return areas;
}

QMargins FrameMargins(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

ScreenFit::ScreenFit(QWidget* window, std::function<QRect()> designed, Sizing sizing, const QString& key,
                     QSize minimumClient)
    : QObject(window), m_window(window), m_designed(std::move(designed)), m_sizing(sizing), m_key(key),
      m_minimumClient(minimumClient)
{
    window->installEventFilter(this);
}

void ScreenFit::Place()
{
    // Set before the window is moved: the Move event that follows then finds equal margins in
    // eventFilter and does not start Place() again.
    m_margins = FrameMargins(m_window);
    QRect remembered;
    if (!m_key.isEmpty())
        remembered = Settings::WindowPlace(m_key).Value();
    const QRect designed = m_designed();
    const QRect designedFrame(designed.topLeft(), designed.size().grownBy(m_margins));
    // The designed place starts at the frame's corner, the remembered one is a client rectangle.
    // With margins 4, 32, 4, 4, a designed (100, 100) and a remembered (104, 132), both 400 x 300,
    // give the same frame: (100, 100), 408 x 336. A null rectangle must stay null, since adding
    // margins would make it look like a real place.
    const QRect rememberedFrame = remembered.isNull() ? remembered : remembered + m_margins;
    const QRect frame = PlaceWindow(designedFrame, rememberedFrame, AvailableAreas());
    const QRect client = frame - m_margins;
    if (m_sizing == Sizeable) {
        // The minimum is lowered first where the screen is smaller, or it would hold back the
        // resize.
        m_window->setMinimumSize(m_minimumClient.boundedTo(client.size()));
        m_window->resize(client.size());
    }
    m_window->move(frame.topLeft());
    m_placed = QRect(frame.topLeft() + QPoint(m_margins.left(), m_margins.top()), m_window->size());
}

void ScreenFit::Remember() const
{
    if (m_key.isEmpty())
        return;
    const bool normal = !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    const QRect place = normal ? m_window->geometry() : m_window->normalGeometry();
    // A place that was only fitted to the screen is not stored, so it does not replace the one
    // remembered earlier.
    if (place != m_placed)
        Settings::WindowPlace(m_key).Store(place);
}

bool ScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && (event->type() == QEvent::Show || event->type() == QEvent::Move)
        && !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        && FrameMargins(m_window) != m_margins)
        Place();
    return QObject::eventFilter(watched, event);
}
