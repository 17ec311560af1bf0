// The About box: name, version and build date, the icon, the authors' notices.
#pragma once

#include <QDialog>

class ScreenFit;

namespace Ui {
class TFrmAbout;
}

class TFrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAbout(QWidget* parent = nullptr);
    ~TFrmAbout() override;

    // Places the box at the main window's corner and shows it modally.
    void ShowModal();

public slots:
    void Button1Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Ui::TFrmAbout* ui;
    ScreenFit* m_fit;
    void FormShow();
    void Dress();

    bool m_dressed = false;
};

extern TFrmAbout* FrmAbout;
