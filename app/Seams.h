// Seams for the modal windows: while a test switches them on, a window that would wait
// for a person takes its answer from a queue instead, so tests read top to bottom.
#pragma once

#include <QList>
#include <QString>

#include <functional>

class QDialog;
class QPrinter;

namespace seams {

struct ShownMessage {
    QString title;
    QString text;
};

struct Queues {
    bool active = false;
    QList<int> warnAnswers;                        // 0-3, taken by the contradiction dialog
    QList<QString> saveFileNames;                  // the save dialog's next name; empty: cancel
    QList<std::function<bool(QPrinter&)>> printSetups; // stands in for the printer dialog; false: cancel
    QList<std::function<void()>> resultVisits;     // runs while the results window is "open"
    QList<ShownMessage> messages;                  // message boxes shown, in order
    QList<bool> confirmations;                     // the next answers of yes/no questions; none: no
    QList<std::function<int(QDialog&)>> dialogRuns; // acts on the next other modal dialog, returns its result; none: rejected
    int aboutShows = 0;
};

Queues& Get();

inline bool Active() { return Get().active; }

} // namespace seams
