#include "gui/register/ViewWindow.h"

#include "gui/common/ScreenFit.h"

#include <QDialogButtonBox>
#include <QScrollArea>
#include <QVBoxLayout>

ViewWindow::ViewWindow(QWidget* view, const QString& name, const QString& title, QSize designed, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(title);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    // On a screen smaller than the view needs, the view scrolls rather than squeezes its text.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(name + QStringLiteral("Scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(view);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Designed a little below and right of the register window's place.
    const QSize smallest(320, 200);
    m_fit = new ScreenFit(
        this, [designed] { return QRect(QPoint(240, 150), designed); }, ScreenFit::Sizeable, name, smallest);
    m_fit->Place();
}

void ViewWindow::hideEvent(QHideEvent* event)
{
    m_fit->Remember();
    QDialog::hideEvent(event);
}
