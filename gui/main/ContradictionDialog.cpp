/*
 * Asks a three-way question and returns the answer through m_answer, not through the dialog's
 * result code. Each button calls Answer(), which stores its value and accepts, ending the Exec()
 * in ShowModal(). The object can be shown again: the place, answer and focus are set anew each
 * time, while the fonts are loaded once.
 */
#include "gui/main/ContradictionDialog.h"

#include "cards/CardLayout.h"
#include "gui/common/Application.h"
#include "gui/common/Dialogs.h"
#include "gui/common/ScreenFit.h"

#include "ui_ContradictionDialog.h"

#include <QKeyEvent>

ContradictionDialog::ContradictionDialog(QWidget* parent) : QDialog(parent), m_ui(new Ui::ContradictionDialog)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmWarn"));
    // No system menu and no title-bar buttons: only the three buttons answer.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(size());
    connect(m_ui->BtnRepeat, &QPushButton::clicked, this, [this] { Answer(AnswerRepeat); });
    connect(m_ui->BtnContinue, &QPushButton::clicked, this, [this] { Answer(AnswerContinue); });
    connect(m_ui->BtnStop, &QPushButton::clicked, this, [this] { Answer(AnswerStop); });
    // Over the centre of the main window, inside the screen.
    m_fit = new ScreenFit(
        this,
        [this] {
            const QWidget* main = parentWidget();
            if (!main)
                return QRect(pos(), size());
            const QRect m = main->frameGeometry();
            // Centres by the designed outer size, not the present frame, which may not be known
            // before the first showing. The rectangle returned combines that frame corner with the
            // client size, as ScreenFit expects.
            const DialogPlace place =
                CentreOver(m.left(), m.top(), m.width(), m.height(), ContradictionOuterWidth, ContradictionOuterHeight);
            return QRect(place.left, place.top, width(), height());
        },
        ScreenFit::FixedSize);
}

ContradictionDialog::~ContradictionDialog() = default;

void ContradictionDialog::showEvent(QShowEvent* event)
{
    // The font is loaded on first showing, not at start-up.
    if (!m_dressed) {
        m_dressed = true;
        setFont(SansFont(11, true));
        for (QWidget* w : {static_cast<QWidget*>(m_ui->contradictionLabel), static_cast<QWidget*>(m_ui->adviceLabel)})
            w->setFont(SansFont(11, true));
    }
    QDialog::showEvent(event);
}

ContradictionAnswer ContradictionDialog::ShowModal()
{
    m_fit->Place();
    // Cleared before running, so closing without a button cannot return the answer of an earlier
    // showing.
    m_answer = NoAnswer;
    m_ui->BtnRepeat->setFocus();
    AppDialogs().Exec(*this);
    return m_answer;
}

void ContradictionDialog::Answer(ContradictionAnswer answer)
{
    m_answer = answer;
    // All three buttons accept, the stopping one included; only m_answer tells them apart.
    accept();
}

void ContradictionDialog::keyPressEvent(QKeyEvent* event)
{
    // No cancel button: Escape does nothing.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would reject on Escape, closing the dialog with NoAnswer.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
