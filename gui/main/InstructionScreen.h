// The instruction the subject reads before the first cards of a test: what to choose and
// how. It fills the main window's client area, sets its text as large as the area allows,
// and a click anywhere on it says the subject is ready (the window takes Space and Enter).
#pragma once

#include <QWidget>

class QLabel;

class InstructionScreen : public QWidget {
    Q_OBJECT
public:
    explicit InstructionScreen(QWidget* parent);

    // The text as shown, for the window's tests.
    QString Text() const;
    // The text's height at its width, against the height it has: it fits when not above.
    int NeededHeight() const;
    int AvailableHeight() const;

signals:
    void dismissed(quint64 timestamp);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitText();

    QLabel* m_text;
};
