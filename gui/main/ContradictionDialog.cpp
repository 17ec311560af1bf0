#include "gui/main/ContradictionDialog.h"

#include "gui/common/Application.h"
#include "gui/common/Dialogs.h"
#include "gui/common/ScreenFit.h"
#include "cards/CardLayout.h"
#include "gui/main/MainWindow.h"

#include "ui_ContradictionDialog.h"

#include <QKeyEvent>

TFrmWarn* FrmWarn = nullptr;

TFrmWarn::TFrmWarn(QWidget* parent) : QDialog(parent), ui(new Ui::TFrmWarn)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FrmWarn"));
    // No system menu and no title-bar buttons: only the three buttons answer.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(size());
    connect(ui->BtnRepeat, &QPushButton::clicked, this, &TFrmWarn::BtnRepeatClick);
    connect(ui->BtnContinue, &QPushButton::clicked, this, &TFrmWarn::BtnContinueClick);
    connect(ui->BtnStop, &QPushButton::clicked, this, &TFrmWarn::BtnStopClick);
    // Over the centre of the main window, inside the screen.
    m_fit = new ScreenFit(
        this,
        [this] {
            if (!FrmCard)
                return QRect(pos(), size());
            const QRect m = FrmCard->frameGeometry();
            const DialogPlace place =
                CentreOver(m.left(), m.top(), m.width(), m.height(), WarnOuterWidth, WarnOuterHeight);
            return QRect(place.left, place.top, width(), height());
        },
        ScreenFit::FixedSize);
}

TFrmWarn::~TFrmWarn() { delete ui; }

void TFrmWarn::showEvent(QShowEvent* event)
{
    // The font is loaded on first showing, not at start-up.
    if (!m_dressed) {
        m_dressed = true;
        setFont(SansFont(11, true));
        for (QWidget* w : {static_cast<QWidget*>(ui->Label3), static_cast<QWidget*>(ui->Label1)})
            w->setFont(SansFont(11, true));
    }
    QDialog::showEvent(event);
}

void TFrmWarn::FormShow()
{
    m_fit->Place();
    FAnswer = 0;
}

int TFrmWarn::ShowModal()
{
    FormShow();
    ui->BtnRepeat->setFocus();
    AppDialogs().Exec(*this);
    return FAnswer;
}

void TFrmWarn::BtnRepeatClick()
{
    FAnswer = 1;
    accept();
}

void TFrmWarn::BtnContinueClick()
{
    FAnswer = 2;
    accept();
}

void TFrmWarn::BtnStopClick()
{
    FAnswer = 3;
    accept();
}

void TFrmWarn::keyPressEvent(QKeyEvent* event)
{
    // No cancel button: Escape does nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
