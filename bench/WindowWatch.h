// What the window benchmarks share: a watch for a widget's first paint, and dialogs that
// close as soon as they open so that no modal loop is waited in.
#pragma once

#include "gui/common/Dialogs.h"

#include <QDialog>
#include <QEvent>
#include <QObject>

class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

class ClosingDialogs : public Dialogs {
public:
    int Exec(QDialog& dialog) override
    {
        dialog.reject();
        return dialog.result();
    }
};
