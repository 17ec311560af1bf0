// The About box: name, version and build date, the icon, the authors' notices.
#pragma once

#include <QDialog>

#include <memory>

class ScreenFit;

namespace Ui {
class AboutDialog;
}

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    // At the corner of `parent`, the main window.
    explicit AboutDialog(QWidget* parent = nullptr);
    ~AboutDialog() override;

    // Places the box at the main window's corner and shows it modally.
    void ShowModal();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Dress();

    std::unique_ptr<Ui::AboutDialog> m_ui;
    ScreenFit* m_fit;
    bool m_dressed = false;
};
