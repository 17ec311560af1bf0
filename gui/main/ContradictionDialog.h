// The contradiction dialog: repeat the eight-colour section, continue, or stop.
#pragma once

#include <QDialog>

class ScreenFit;

namespace Ui {
class TFrmWarn;
}

class TFrmWarn : public QDialog {
    Q_OBJECT
public:
    explicit TFrmWarn(QWidget* parent = nullptr);
    ~TFrmWarn() override;

    // Shows the dialog modally over the main window; 1 repeat, 2 continue, 3 stop, or 0
    // when it was closed without one of its buttons.
    int ShowModal();

    int FAnswer = 0;
public slots:
    void BtnRepeatClick();
    void BtnContinueClick();
    void BtnStopClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Ui::TFrmWarn* ui;
    ScreenFit* m_fit;
    void FormShow();

    bool m_dressed = false;
};

// The designed outer size, from which the dialog is centred over the main window.
inline constexpr int WarnOuterWidth = 446;
inline constexpr int WarnOuterHeight = 142;

extern TFrmWarn* FrmWarn;
