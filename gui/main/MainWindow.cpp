#include "gui/main/MainWindow.h"

#include "gui/main/AboutDialog.h"
#include "gui/common/Application.h"
#include "gui/common/Pictures.h"
#include "gui/common/ScreenFit.h"
#include "cards/CardLayout.h"
#include "gui/main/ContradictionDialog.h"
#include "gui/main/Welcome.h"
#include "gui/register/AppRegister.h"
#include "gui/register/RegisterWindow.h"
#include "register/FinishedTest.h"
#include "gui/report/ReportWindow.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QUrl>

#ifndef TINTORAL_COMPANION_URL
#define TINTORAL_COMPANION_URL "http://companion.example.org/RedirectTintoral.aspx"
#endif

TFrmCard* FrmCard = nullptr;

namespace {

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The client area below the menu bar; it tells the window when its size changes.
class ClientArea : public QWidget {
public:
    ClientArea(QWidget* parent, std::function<void()> onResize) : QWidget(parent), m_onResize(std::move(onResize)) {}

protected:
    void resizeEvent(QResizeEvent*) override { m_onResize(); }

private:
    std::function<void()> m_onResize;
};

// A menu bar draws an item that has a picture as the picture alone; this one shows the
// picture beside the caption, as the link item is designed.
class MenuBarStyle : public QProxyStyle {
public:
    explicit MenuBarStyle(QObject* owner) { setParent(owner); }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuBarItem || !item || item->icon.isNull())
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        const QSize text = item->fontMetrics.size(Qt::TextShowMnemonic, item->text);
        const QSize both(IconSize + Gap + text.width(), qMax(IconSize, text.height()));
        return QProxyStyle::sizeFromContents(type, option, both, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuBarItem || !item || item->icon.isNull()) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionMenuItem textOnly = *item;
        textOnly.icon = QIcon();
        const QPixmap picture = item->icon.pixmap(IconSize, IconSize);
        textOnly.rect = item->rect.adjusted(IconSize + Gap, 0, 0, 0);
        QStyleOptionMenuItem background = *item;
        background.icon = QIcon();
        background.text.clear();
        QProxyStyle::drawControl(element, &background, painter, widget);
        QProxyStyle::drawControl(element, &textOnly, painter, widget);
        const int x = item->rect.left() + (item->rect.width() - IconSize - Gap
                                          - item->fontMetrics.horizontalAdvance(QString(item->text).remove(u'&'))) / 2;
        painter->drawPixmap(x, item->rect.top() + (item->rect.height() - IconSize) / 2, picture);
    }

private:
    static constexpr int IconSize = 16;
    static constexpr int Gap = 4;
};

constexpr int DesignLeft = 335, DesignTop = 199;
constexpr int DesignClientWidth = 587, DesignClientHeight = 620;
constexpr int MinClientWidth = 564, MinClientHeight = 392;
constexpr int TitleOverhang = 23; // the instruction line is wider than the client area

} // namespace

TCardShape::TCardShape(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
}

void TCardShape::setBrushColor(TColor colour)
{
    m_colour = colour;
    update();
}

void TCardShape::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ToQColor(m_colour));
}

void TCardShape::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit mouseDown(this);
}

TFrmCard::TFrmCard(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FrmCard"));
    setWindowTitle(QStringLiteral("-"));
    m_client = new ClientArea(this, [this] { FormResize(); });
    m_client->setAutoFillBackground(true);
    m_client->setBackgroundRole(QPalette::Button); // the button-face colour
    setCentralWidget(m_client);

    TCardShape** shapes[5] = {&S0, &S1, &S2, &S3, &S4};
    for (int k = 0; k < 5; ++k) {
        *shapes[k] = new TCardShape(m_client);
        (*shapes[k])->setObjectName(QStringLiteral("S%1").arg(k));
        (*shapes[k])->setGeometry(0, 0, 65, 65);
        FCards[k] = *shapes[k];
        connect(*shapes[k], &TCardShape::mouseDown, this, &TFrmCard::MouseDown);
    }

    Title = new QLabel(QStringLiteral("Укажите   Н А И Б О Л Е Е   П Р И Я Т Н Ы Й   цвет"), m_client);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setFont(FixedFont(16));
    Title->setAlignment(Qt::AlignCenter);
    Title->setAutoFillBackground(true);
    Title->setBackgroundRole(QPalette::Window); // not the client area's button face
    QPalette titlePalette = Title->palette();
    titlePalette.setColor(QPalette::Window, Qt::white); // the button-highlight colour
    titlePalette.setColor(QPalette::WindowText, Qt::black);
    Title->setPalette(titlePalette);
    Title->setGeometry(0, 0, DesignClientWidth + TitleOverhang, TitleHeight);
    Title->hide();

    TxtAbout = new QPlainTextEdit(m_client);
    TxtAbout->setObjectName(QStringLiteral("TxtAbout"));
    TxtAbout->setReadOnly(true);
    TxtAbout->setFrameShape(QFrame::NoFrame);
    TxtAbout->setFont(FixedFont(11));
    TxtAbout->setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette aboutPalette = TxtAbout->palette();
    aboutPalette.setColor(QPalette::Base, palette().color(QPalette::Button));
    aboutPalette.setColor(QPalette::Text, QColor(0x00, 0x40, 0x80));
    TxtAbout->setPalette(aboutPalette);
    TxtAbout->setPlainText(QString::fromUtf8(WelcomeText).chopped(1));

    MnuMain = menuBar();
    MnuMain->setObjectName(QStringLiteral("MnuMain"));
    N2 = MnuMain->addAction(QStringLiteral("&Начать"), this, &TFrmCard::N2Click);
    N2->setObjectName(QStringLiteral("N2"));
    N6 = MnuMain->addAction(QStringLiteral("&Закончить"), this, &TFrmCard::N6Click);
    N6->setObjectName(QStringLiteral("N6"));
    N6->setVisible(false);
    NRegister = MnuMain->addAction(QStringLiteral("&Картотека"), this, &TFrmCard::NRegisterClick);
    NRegister->setObjectName(QStringLiteral("NRegister"));
    N5 = MnuMain->addAction(QStringLiteral("&О программе"), this, &TFrmCard::N5Click);
    N5->setObjectName(QStringLiteral("N5"));
    iPhoneiPad1 = MnuMain->addAction(QIcon(CompanionPixmap()), QStringLiteral("ORVEX для iPhone / iPad"), this,
                                     &TFrmCard::iPhoneiPad1Click);
    iPhoneiPad1->setObjectName(QStringLiteral("iPhoneiPad1"));
    MnuMain->setStyle(new MenuBarStyle(MnuMain));

    // A hidden menu item's shortcut does not fire, and F2 and F3 must act whether or
    // not their item is on the bar: the window binds them itself.
    connect(new QShortcut(QKeySequence(Qt::Key_F2), this), &QShortcut::activated, this, &TFrmCard::N2Click);
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this, &TFrmCard::N6Click);

    // During a test: the arrows choose the left or right card of a pair, the digits a
    // grey by its place; F11 toggles full screen.
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5}) {
        m_cardKeys.append(new QShortcut(QKeySequence(key), this));
        m_cardKeys.last()->setEnabled(false);
        connect(m_cardKeys.last(), &QShortcut::activated, this, [this, key] { ChooseByKey(key); });
    }
    connect(new QShortcut(QKeySequence(Qt::Key_F11), this), &QShortcut::activated, this, &TFrmCard::ToggleFullScreen);

    const int menuHeight = MnuMain->sizeHint().height();
    m_fit = new ScreenFit(
        this, [menuHeight] { return QRect(DesignLeft, DesignTop, DesignClientWidth, DesignClientHeight + menuHeight); },
        ScreenFit::Sizeable, QStringLiteral("FrmCard"), QSize(MinClientWidth, MinClientHeight + menuHeight));
    m_fit->Place();
}

QString TFrmCard::ApplicationTitle() const { return ::ApplicationTitle(); }

void TFrmCard::SetCaption(const QString& caption) { setWindowTitle(caption); }

void TFrmCard::HideAllCards()
{
    for (TCardShape* card : FCards)
        card->hide();
}

void TFrmCard::ShowFiveCards(TColor c0, TColor c1, TColor c2, TColor c3, TColor c4)
{
    HideAllCards();
    const TColor colours[5] = {c0, c1, c2, c3, c4};
    for (int k = 0; k < 5; ++k)
        FCards[k]->setBrushColor(colours[k]);
    FCardCount = 5;
    FormResize();
    for (TCardShape* card : FCards)
        card->show();
}

void TFrmCard::ShowTwoCards(TColor left, TColor right)
{
    HideAllCards();
    FCards[0]->setBrushColor(left);
    FCards[1]->setBrushColor(right);
    FCards[0]->show();
    FCards[1]->show();
    FCardCount = 2;
    FormResize();
}

void TFrmCard::ShowIdle()
{
    Title->hide();
    N2->setVisible(true);
    N6->setVisible(false);
    NRegister->setVisible(true);
    HideAllCards();
    for (QShortcut* key : m_cardKeys)
        key->setEnabled(false);
    setWindowTitle(ApplicationTitle());
    TxtAbout->setGeometry(4, 4, m_client->width() - 8, m_client->height() - 8);
    TxtAbout->show();
}

void TFrmCard::ShowTestScreen()
{
    TxtAbout->hide();
    Title->show();
    N2->setVisible(false);
    N6->setVisible(true);
    NRegister->setVisible(false);
    for (QShortcut* key : m_cardKeys)
        key->setEnabled(true);
}

ContradictionAnswer TFrmCard::ShowContradiction() { return ContradictionAnswer(FrmWarn->ShowModal()); }

void TFrmCard::ComposeReport()
{
    FinishedTest finished = FinishTest(Session, QDateTime::currentDateTime(), QLocale());
    finished.stored.subjectId = m_subjectId;
    StoreFinishedTest(finished.stored);
    FrmRes->ShowReport(finished.report.Lines(), finished.ranking);
}

std::uint32_t TFrmCard::CalendarSeconds()
{
    return m_clock ? m_clock() : std::uint32_t(QDateTime::currentSecsSinceEpoch());
}

bool TFrmCard::IsCardShowing(int slot) const { return !FCards[slot]->isHidden(); }

void TFrmCard::StartTest() { StartTestFor(std::nullopt); }

void TFrmCard::StartTestFor(std::optional<qint64> subjectId)
{
    m_subjectId = subjectId;
    ::StartTest(*this);
}

void TFrmCard::N2Click() { StartTest(); }

void TFrmCard::NRegisterClick()
{
    if (!FrmRegister)
        FrmRegister = new TFrmRegister(this);
    if (const std::optional<qint64> subject = FrmRegister->Run())
        StartTestFor(*subject);
}

void TFrmCard::N6Click() { ShowIdle(); }

void TFrmCard::N5Click() { FrmAbout->ShowModal(); }

void TFrmCard::iPhoneiPad1Click()
{
    // Nothing is reported whether or not a browser opens.
    QDesktopServices::openUrl(QUrl(QStringLiteral(TINTORAL_COMPANION_URL)));
}

void TFrmCard::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrmCard::closeEvent(QCloseEvent* event)
{
    m_fit->Remember();
    QMainWindow::closeEvent(event);
}

void TFrmCard::ChooseByKey(int key)
{
    const int slot = SlotOfKey(key, FCardCount, m_client->width(), m_client->height());
    if (slot >= 0 && !FCards[slot]->isHidden())
        MouseDown(FCards[slot]);
}

void TFrmCard::ToggleFullScreen() { setWindowState(windowState() ^ Qt::WindowFullScreen); }

void TFrmCard::FormShow()
{
    FCardCount = 0;
    ShowIdle();
}

void TFrmCard::FormResize()
{
    Title->resize(m_client->width() + TitleOverhang, TitleHeight);
    const auto rects = LayoutCards(FCardCount, m_client->width(), m_client->height(), TitleHeight);
    for (int k = 0; k < FCardCount; ++k)
        FCards[k]->setGeometry(rects[k].left, rects[k].top, rects[k].side, rects[k].side);
}

void TFrmCard::MouseDown(TCardShape* card)
{
    card->hide();
    for (int slot = 0; slot < 5; ++slot)
        if (FCards[slot] == card)
            AdvanceTest(*this, slot);
}
