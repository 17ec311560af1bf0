// The window around the register's views of change (the dynamics, two tests compared): the
// view, scrolled where the screen is too small for it, and "Закрыть". It opens at its
// designed size beside the register window, fitted into the screen, and reopens where the
// user last left it.
#pragma once

#include <QDialog>

class ScreenFit;

class ViewWindow : public QDialog {
public:
    // name is the window's object name and the key of its remembered place.
    ViewWindow(QWidget* view, const QString& name, const QString& title, QSize designed, QWidget* parent);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    ScreenFit* m_fit;
};
