#include "gui/main/AboutDialog.h"

#include "gui/common/Application.h"
#include "gui/common/Pictures.h"
#include "gui/common/ScreenFit.h"
#include "gui/common/Dialogs.h"
#include "gui/main/MainWindow.h"

#include "ui_AboutDialog.h"

#include <QKeyEvent>

TFrmAbout* FrmAbout = nullptr;

TFrmAbout::TFrmAbout(QWidget* parent) : QDialog(parent), ui(new Ui::TFrmAbout)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FrmAbout"));
    // A fixed dialog frame without title-bar buttons: only O&k closes it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(365, 142);
    connect(ui->Button1, &QPushButton::clicked, this, &TFrmAbout::Button1Click);
    // At the main window's corner, inside the screen.
    m_fit = new ScreenFit(
        this,
        [this] {
            const QPoint corner = FrmCard ? FrmCard->frameGeometry().topLeft() + QPoint(4, 4) : pos();
            return QRect(corner, size());
        },
        ScreenFit::FixedSize);
}

TFrmAbout::~TFrmAbout() { delete ui; }

void TFrmAbout::Dress()
{
    // Fonts and content are set when the box is first shown: loading three more font
    // faces at start-up would delay the main window for a box most runs never open.
    if (m_dressed)
        return;
    m_dressed = true;
    setFont(SansFont(11, true));
    ui->LblTitle->setFont(SansFont(16, true));
    ui->Image1->setPixmap(AppIconPixmap(32));
    ui->Memo1->setFont(MemoFont(11));
    ui->Memo1->setPlainText(QStringLiteral("        (c) 2010-2026 Разработчики Tintoral\n"
                                           "Тексты интерпретаций: частично - соавторы\n"
                                           "\n"
                                           "Сайт:   companion.example.org\n"
                                           "E-mail: tintoral@example.org"));
}

void TFrmAbout::showEvent(QShowEvent* event)
{
    Dress();
    QDialog::showEvent(event);
}

void TFrmAbout::FormShow()
{
    Dress();
    m_fit->Place();
    ui->LblTitle->setText(QStringLiteral("Tintoral 2.0 (Jan 13 2011)"));
    ui->Button1->setFocus();
}

void TFrmAbout::ShowModal()
{
    FormShow();
    AppDialogs().Exec(*this);
}

void TFrmAbout::Button1Click() { accept(); }

void TFrmAbout::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
