#include "gui/main/AboutDialog.h"

#include "gui/common/Application.h"
#include "gui/common/Dialogs.h"
#include "gui/common/Pictures.h"
#include "gui/common/ScreenFit.h"

#include "ui_AboutDialog.h"
#include "version/Version.h"

#include <QTextDocument>


AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), m_ui(new Ui::AboutDialog)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("FrmAbout"));
    // A fixed dialog frame without title-bar buttons: "ОК" or Escape closes it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(365, 142);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // At the main window's corner, inside the screen.
    m_fit = new ScreenFit(
        this,
        [this] {
            const QWidget* main = parentWidget();
            const QPoint corner = main ? main->frameGeometry().topLeft() + QPoint(4, 4) : pos();
            return QRect(corner, size());
        },
        ScreenFit::FixedSize);
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::Dress()
{
    // Fonts and content are set when the box is first shown: loading three more font
    // faces at start-up would delay the main window for a box most runs never open.
    if (m_dressed)
        return;
    m_dressed = true;
    setFont(SansFont(11, true));
    m_ui->titleLabel->setFont(SansFont(16, true));
    m_ui->iconLabel->setPixmap(AppIconPixmap(32));
    m_ui->aboutText->setFont(MemoFont(11));
    m_ui->aboutText->document()->setDocumentMargin(0); // its five lines whole, at every scale
    m_ui->aboutText->setPlainText(QStringLiteral("        (c) 2010-2026 Разработчики Tintoral\n"
                                           "Тексты интерпретаций: частично - соавторы\n"
                                           "\n"
                                           "Сайт:   companion.example.org\n"
                                           "E-mail: tintoral@example.org"));
}

void AboutDialog::showEvent(QShowEvent* event)
{
    Dress();
    QDialog::showEvent(event);
}

void AboutDialog::ShowModal()
{
    Dress();
    m_fit->Place();
    m_ui->titleLabel->setText(QStringLiteral("Tintoral " TINTORAL_RELEASE " (Jan 13 2011)"));
    m_ui->closeButton->setFocus();
    AppDialogs().Exec(*this);
}
