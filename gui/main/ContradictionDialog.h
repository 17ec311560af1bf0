// The contradiction dialog: repeat the eight-colour section, continue, or stop.
#pragma once

#include "session/Sequencer.h"

#include <QDialog>

#include <memory>

class ScreenFit;

namespace Ui {
class ContradictionDialog;
}

class ContradictionDialog : public QDialog {
    Q_OBJECT
public:
    // Centred over `parent`, the main window.
    explicit ContradictionDialog(QWidget* parent = nullptr);
    ~ContradictionDialog() override;

    // Shows the dialog modally over the main window; the answer of the button pressed, or
    // NoAnswer when it was closed without one of its buttons.
    ContradictionAnswer ShowModal();
    // The answer the dialog was last closed with.
    ContradictionAnswer LastAnswer() const { return m_answer; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Answer(ContradictionAnswer answer);

    std::unique_ptr<Ui::ContradictionDialog> m_ui;
    ScreenFit* m_fit;
    ContradictionAnswer m_answer = NoAnswer;
    bool m_dressed = false;
};

// The designed outer size, from which the dialog is centred over the main window.
inline constexpr int ContradictionOuterWidth = 446;
inline constexpr int ContradictionOuterHeight = 142;
