#include "gui/main/MainWindow.h"

#include "cards/CardLayout.h"
#include "gui/common/Application.h"
#include "gui/common/Dialogs.h"
#include "gui/common/FailureMessage.h"
#include "gui/common/Pictures.h"
#include "gui/common/ScreenFit.h"
#include "gui/main/AboutDialog.h"
#include "gui/main/CardShape.h"
#include "gui/main/ContradictionDialog.h"
#include "gui/main/InstructionScreen.h"
#include "gui/main/Welcome.h"
#include "gui/register/AppRegister.h"
#include "gui/register/RegisterWindow.h"
#include "gui/report/ReportWindow.h"
#include "register/FinishedTest.h"
#include "validity/Validity.h"
#include "settings/Settings.h"

#include <algorithm>

#include <QDateTime>
#include <QDesktopServices>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QShortcut>
#include <QStyleHints>
#include <QStyleOptionMenuItem>
#include <QUrl>

namespace {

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
    // QWidget::setStyle does not take ownership, so the style becomes a child of the widget it
    // serves and is deleted with it.
    explicit MenuBarStyle(QObject* owner) { setParent(owner); }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type != CT_MenuBarItem || !item || item->icon.isNull())
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        const QSize text = item->fontMetrics.size(Qt::TextShowMnemonic, item->text);
        // The base style gets the combined size and adds its own margins to it. A caption 150 wide
        // and 14 high gives 16 + 4 + 150 = 170 by 16.
        const QSize both(IconSize + Gap + text.width(), qMax(IconSize, text.height()));
        return QProxyStyle::sizeFromContents(type, option, both, widget);
    }

    // Draws the item in three passes, because the base style would leave out the caption of an
    // item with an icon: a background without text, the caption without the icon, then the
    // picture. The background pass uses the full rectangle, so a highlight also lies behind the
    // picture.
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
        // Moving the left edge by 20 moves the centred caption by 10, which makes room for the
        // picture. In an item 200 wide with a caption of 150, the caption starts at 20 + (180 -
        // 150) / 2 = 35.
        textOnly.rect = item->rect.adjusted(IconSize + Gap, 0, 0, 0);
        QStyleOptionMenuItem background = *item;
        background.icon = QIcon();
        background.text.clear();
        QProxyStyle::drawControl(element, &background, painter, widget);
        QProxyStyle::drawControl(element, &textOnly, painter, widget);
        // Centres picture, gap and caption as one block: with the same 200 and 150, x is (200 - 20
        // - 150) / 2 = 15, so the picture ends at 31 and the gap at 35, where the caption starts.
        // The mnemonic mark is removed first because it takes no width on screen.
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
constexpr int FootMargin = 6;     // the progress line's and the key hints' from the edges

// The foot line of a section asked again.
const QString AgainSuffix = QStringLiteral(" — ещё раз");

// A setting's menu item: checked as saved, saved when changed.
QAction* SettingItem(QMenu* menu, const QString& text, const char* name, const Setting<bool>& setting)
{
    QAction* item = menu->addAction(text);
    item->setObjectName(QLatin1String(name));
    item->setCheckable(true);
    item->setChecked(setting.Value());
    QObject::connect(item, &QAction::toggled, item, [setting](bool on) { setting.Store(on); });
    return item;
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FrmCard"));
    setWindowTitle(QStringLiteral("-"));
    m_client = new ClientArea(this, [this] { LayOutCards(); });
    m_client->setAutoFillBackground(true);
    m_client->setBackgroundRole(QPalette::Button); // the button-face colour
    setCentralWidget(m_client);

    for (int k = 0; k < 5; ++k) {
        m_cards[k] = new CardShape(m_client);
        m_cards[k]->setObjectName(QStringLiteral("S%1").arg(k));
        m_cards[k]->setGeometry(0, 0, 65, 65);
        connect(m_cards[k], &CardShape::chosen, this, [this](CardShape* card, quint64 timestamp) {
            if (TakesPress(timestamp))
                ChooseCard(card);
        });
    }

    m_instruction = new QLabel(QStringLiteral("Укажите   Н А И Б О Л Е Е   П Р И Я Т Н Ы Й   цвет"), m_client);
    m_instruction->setObjectName(QStringLiteral("instructionLine"));
    m_instruction->setFont(FixedFont(16));
    m_instruction->setAlignment(Qt::AlignCenter);
    m_instruction->setAutoFillBackground(true);
    m_instruction->setBackgroundRole(QPalette::Window); // not the client area's button face
    // Black on white under every style and colour scheme, not the style's colours.
    QPalette instructionPalette = m_instruction->palette();
    instructionPalette.setColor(QPalette::Window, Qt::white);
    instructionPalette.setColor(QPalette::WindowText, Qt::black);
    m_instruction->setPalette(instructionPalette);
    m_instruction->setGeometry(0, 0, DesignClientWidth + TitleOverhang, TitleHeight);
    m_instruction->hide();

    m_welcome = new QPlainTextEdit(m_client);
    m_welcome->setObjectName(QStringLiteral("welcomeText"));
    m_welcome->setReadOnly(true);
    m_welcome->setFrameShape(QFrame::NoFrame);
    m_welcome->setFont(FixedFont(11));
    m_welcome->setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette welcomePalette = m_welcome->palette();
    welcomePalette.setColor(QPalette::Base, palette().color(QPalette::Button));
    welcomePalette.setColor(QPalette::Text, QColor(0x00, 0x40, 0x80));
    m_welcome->setPalette(welcomePalette);
    m_welcome->setPlainText(QString::fromUtf8(WelcomeText).chopped(1));

    m_instructionScreen = new InstructionScreen(m_client);
    connect(m_instructionScreen, &InstructionScreen::dismissed, this, [this](quint64 timestamp) {
        if (TakesPress(timestamp))
            BeginTest();
    });

    // The foot of the test screen: where the test is, and optionally which keys choose.
    m_progress = new QLabel(m_client);
    m_progress->setObjectName(QStringLiteral("Progress"));
    m_keyHints = new QLabel(m_client);
    m_keyHints->setObjectName(QStringLiteral("KeyHints"));
    m_keyHints->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* foot : {m_progress, m_keyHints}) {
        foot->setFont(SansFont(13));
        QPalette footPalette = foot->palette();
        footPalette.setColor(QPalette::WindowText, QColor(0x40, 0x40, 0x40));
        foot->setPalette(footPalette);
        foot->hide();
    }

    // Each item's object name says what it does; the window tests find the items by it.
    QMenuBar* menu = menuBar();
    menu->setObjectName(QStringLiteral("MnuMain"));
    m_startAction = menu->addAction(QStringLiteral("&Начать"), this, &MainWindow::StartNewTest);
    m_startAction->setObjectName(QStringLiteral("actionStartTest"));
    m_stopAction = menu->addAction(QStringLiteral("&Закончить"), this, &MainWindow::StopTest);
    m_stopAction->setObjectName(QStringLiteral("actionStopTest"));
    m_stopAction->setVisible(false);
    m_registerAction = menu->addAction(QStringLiteral("&Картотека"), this, &MainWindow::OpenRegister);
    m_registerAction->setObjectName(QStringLiteral("actionRegister"));
    QMenu* settings = menu->addMenu(QStringLiteral("&Настройки"));
    settings->setObjectName(QStringLiteral("MnuSettings"));
    m_settingsAction = settings->menuAction();
    m_fullScreenTest = SettingItem(settings, QStringLiteral("Тест во весь экран"), "FullScreenTest",
                                   Settings::FullScreen);
    m_showInstruction = SettingItem(settings, QStringLiteral("Показывать инструкцию"), "ShowInstruction",
                                    Settings::ShowInstruction);
    m_showKeyHints = SettingItem(settings, QStringLiteral("Подсказки клавиш под карточками"), "ShowKeyHints",
                                 Settings::ShowKeyHints);
    m_aboutAction = menu->addAction(QStringLiteral("&О программе"), this, &MainWindow::ShowAbout);
    m_aboutAction->setObjectName(QStringLiteral("actionAbout"));
    m_companionAction = menu->addAction(QIcon(CompanionPixmap()), QStringLiteral("ORVEX для iPhone / iPad"), this,
                                  &MainWindow::OpenCompanionPage);
    m_companionAction->setObjectName(QStringLiteral("actionCompanion"));
    menu->setStyle(new MenuBarStyle(menu));

    // A hidden menu item's shortcut does not fire, and F2 and F3 must act whether or
    // not their item is on the bar: the window binds them itself.
    connect(new QShortcut(QKeySequence(Qt::Key_F2), this), &QShortcut::activated, this, &MainWindow::StartNewTest);
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this, &MainWindow::StopTest);

    // During a test: the arrows choose the left or right card of a pair, the digits a
    // grey by its place; F11 toggles full screen.
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5}) {
        m_cardKeys.append(new QShortcut(QKeySequence(key), this));
        m_cardKeys.last()->setEnabled(false);
        m_cardKeys.last()->setAutoRepeat(false); // a key held down chooses once
        connect(m_cardKeys.last(), &QShortcut::activated, this, [this, key] { ChooseByKey(key); });
    }
    connect(new QShortcut(QKeySequence(Qt::Key_F11), this), &QShortcut::activated, this, &MainWindow::ToggleFullScreen);
    // On the instruction screen: Space or Enter, as well as a click, starts the cards.
    for (int key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        m_readyKeys.append(new QShortcut(QKeySequence(key), this));
        m_readyKeys.last()->setEnabled(false);
        m_readyKeys.last()->setAutoRepeat(false);
        connect(m_readyKeys.last(), &QShortcut::activated, this, &MainWindow::BeginTest);
    }

    const int menuHeight = menu->sizeHint().height();
    m_fit = new ScreenFit(
        this, [menuHeight] { return QRect(DesignLeft, DesignTop, DesignClientWidth, DesignClientHeight + menuHeight); },
        ScreenFit::Sizeable, QStringLiteral("FrmCard"), QSize(MinClientWidth, MinClientHeight + menuHeight));
    m_fit->Place();
    // The windows it owns (the contradiction dialog, the results window, the About box) are
    // built when first needed: the first paint waits for none of them.
}

MainWindow::~MainWindow() = default;

// This and the next three accessors make their window on the first call and return the same one
// afterwards. The main window is the parent, so Qt deletes them with it.
ContradictionDialog& MainWindow::Contradiction()
{
    if (!m_contradiction)
        m_contradiction = new ContradictionDialog(this);
    return *m_contradiction;
}

ReportWindow& MainWindow::Report()
{
    if (!m_report)
        m_report = new ReportWindow(this);
    return *m_report;
}

AboutDialog& MainWindow::About()
{
    if (!m_aboutBox)
        m_aboutBox = new AboutDialog(this);
    return *m_aboutBox;
}

RegisterWindow& MainWindow::registerWindow()
{
    if (!m_registerWindow) {
        m_registerWindow = new RegisterWindow(Report(), this);
        // A test started from the register brings the main window forward.
        connect(m_registerWindow, &RegisterWindow::startTestRequested, this, [this](qint64 subject) {
            raise();
            activateWindow();
            StartTestFor(subject);
        });
    }
    return *m_registerWindow;
}

QString MainWindow::ApplicationTitle() const { return ::ApplicationTitle(); }

void MainWindow::SetCaption(const QString& caption)
{
    setWindowTitle(caption);
    // The sequencer sets the caption of the step it performs: the title bar is gone in
    // full screen, this line is not. A section asked again says so, so that the subject
    // sees why the same cards come back.
    const int section = SectionOfStep(Step);
    const bool again = ValidityOf(Session.Record, false).repeatedSections.contains(section);
    m_progress->setText(QStringLiteral("Секция %1 из %2").arg(section).arg(SectionCount)
                        + (again ? AgainSuffix : QString()));
}

void MainWindow::HideAllCards()
{
    for (CardShape* card : m_cards)
        card->hide();
}

void MainWindow::ShowFiveCards(TColor c0, TColor c1, TColor c2, TColor c3, TColor c4)
{
    HideAllCards();
    const TColor colours[5] = {c0, c1, c2, c3, c4};
    for (int k = 0; k < 5; ++k)
        m_cards[k]->SetColour(colours[k]);
    // Both calls below read the count, so it is set first. The cards are shown last and appear
    // already in their places with their new colours.
    m_cardCount = 5;
    LayOutCards();
    SetKeyHints();
    for (CardShape* card : m_cards)
        card->show();
}

void MainWindow::ShowTwoCards(TColor left, TColor right)
{
    // Slots 2 to 4 may still show greys from the step before; a pair uses only slots 0 and 1.
    HideAllCards();
    m_cards[0]->SetColour(left);
    m_cards[1]->SetColour(right);
    m_cards[0]->show();
    m_cards[1]->show();
    m_cardCount = 2;
    LayOutCards();
    SetKeyHints();
}

void MainWindow::EnterTest()
{
    m_hiddenForTest.clear();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != this && window->isVisible() && window->isWindow()) {
            m_hiddenForTest.append(window);
            window->hide();
        }
    m_stateBeforeTest = windowState();
    if (m_fullScreenTest->isChecked())
        setWindowState(windowState() | Qt::WindowFullScreen);
    raise();
    activateWindow();
}

void MainWindow::LeaveTest()
{
    if (m_fullScreenTest->isChecked())
        setWindowState(m_stateBeforeTest);
    for (const QPointer<QWidget>& window : std::as_const(m_hiddenForTest))
        if (window)
            window->show();
    m_hiddenForTest.clear();
}

void MainWindow::SetKeyHints()
{
    // Whatever is not a pair gets the text for the greys, so the callers set m_cardCount to 2 or 5
    // first.
    m_keyHints->setText(m_cardCount == 2 ? QStringLiteral("Клавиши: ← левая карточка, → правая")
                                         : QStringLiteral("Клавиши 1–5: верхний ряд, средняя, нижний ряд"));
}

void MainWindow::Show(Screen screen)
{
    const bool idle = screen == Screen::Idle, cards = screen == Screen::Cards;
    if (!idle && !m_testRunning)
        EnterTest();
    else if (idle && m_testRunning)
        LeaveTest();
    m_testRunning = !idle;
    m_welcome->setVisible(idle);
    m_instructionScreen->setVisible(screen == Screen::Instruction);
    m_instruction->setVisible(cards);
    m_progress->setVisible(cards);
    m_keyHints->setVisible(cards && m_showKeyHints->isChecked());
    m_startAction->setVisible(idle);
    m_stopAction->setVisible(!idle);
    m_registerAction->setVisible(idle);
    m_settingsAction->setVisible(idle);
    for (QShortcut* key : m_cardKeys)
        key->setEnabled(cards);
    for (QShortcut* key : m_readyKeys)
        key->setEnabled(screen == Screen::Instruction);
}

void MainWindow::ShowIdle()
{
    HideAllCards();
    setWindowTitle(ApplicationTitle());
    m_welcome->setGeometry(4, 4, m_client->width() - 8, m_client->height() - 8);
    Show(Screen::Idle);
}

void MainWindow::ShowTestScreen() { Show(Screen::Cards); }

void MainWindow::ShowInstruction()
{
    // With a count of 0, a resize during the instruction places no cards.
    m_cardCount = 0;
    HideAllCards();
    setWindowTitle(ApplicationTitle());
    m_instructionScreen->setGeometry(m_client->rect());
    Show(Screen::Instruction);
    // The screen shares its parent with the cards and labels, so it is raised to lie above them.
    m_instructionScreen->raise();
}

ContradictionAnswer MainWindow::ShowContradiction() { return Contradiction().ShowModal(); }

void MainWindow::TestFinished()
{
    // The report speaks of the subject as the register records them; a subject that cannot
    // be read (or none) keeps the masculine the texts have always had.
    std::optional<Subject> subject;
    if (m_subjectId && AppRegister())
        subject = AppRegister()->FindSubject(*m_subjectId);
    FinishedTest finished = FinishTest(Session, QDateTime::currentDateTime(), QLocale(), GenderOfSubject(subject));
    finished.stored.subjectId = m_subjectId;
    if (subject)
        finished.stored.subjectName = subject->name; // the results window's title names them
    const bool stored = StoreFinishedTest(finished.stored).has_value();
    if (stored)
        Report().setTest(finished.stored, AppSession());
    else
        Report().setTest(finished.stored, nullptr);
    // Not modal: the register window can be opened beside the results.
    Report().present();
}

std::uint32_t MainWindow::CalendarSeconds()
{
    // A clock given through SetClock wins over the system time. The conversion keeps the low 32
    // bits of the seconds.
    return m_clock ? m_clock() : std::uint32_t(QDateTime::currentSecsSinceEpoch());
}

// Asks for the card's own hidden state; isVisible would also be false while the whole window is
// not shown. The slot must be 0 to 4.
bool MainWindow::IsCardShowing(int slot) const { return !m_cards[slot]->isHidden(); }

void MainWindow::StartTestFor(std::optional<qint64> subjectId)
{
    // A refusal leaves the running test and its screen as they are.
    if (!MayAbandonTest())
        return;
    if (!MayStartWithoutStoring()) {
        // By now the user has given up any answers of the old test, so refusing to go on ends at
        // the idle screen instead of returning to that test.
        ShowIdle();
        return;
    }
    // Assigned only after both questions. Set earlier, a refusal would leave the test still
    // running to be stored under the wrong subject.
    m_subjectId = subjectId;
    if (m_showInstruction->isChecked())
        ShowInstruction();
    else
        BeginTest();
}

void MainWindow::BeginTest() { StartTest(*this); }

void MainWindow::StartNewTest() { StartTestFor(std::nullopt); }

void MainWindow::StopTest()
{
    if (MayAbandonTest())
        ShowIdle();
}

// Guards starting, stopping and closing alike. The recorded events do not decide alone:
// m_testRunning rules out the idle screen and the instruction screen's state rules out the time
// before the first card, whatever Session holds then. Without a recorded choice no question is
// asked.
bool MainWindow::MayAbandonTest()
{
    // Answers count from the first card chosen of this test; the instruction screen has none.
    const bool answered = m_testRunning && m_instructionScreen->isHidden()
                          && std::any_of(Session.Record.events.begin(), Session.Record.events.end(),
                                         [](const TRecordEvent& e) { return e.kind == TRecordEvent::Choice; });
    if (!answered)
        return true;
    QMessageBox box(QMessageBox::Question, ApplicationTitle(), QStringLiteral("Прервать тест? Данные ответы будут потеряны."),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("DlgAbandonTest"));
    QAbstractButton* yes = box.button(QMessageBox::Yes);
    yes->setObjectName(QStringLiteral("Yes"));
    yes->setText(QStringLiteral("Да"));
    box.button(QMessageBox::No)->setObjectName(QStringLiteral("No"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    // Enter and Esc both keep the test, so answers are lost only by choosing the other button.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    AppDialogs().Exec(box);
    return box.clickedButton() == yes;
}

bool MainWindow::MayStartWithoutStoring()
{
    const FailureFacts failure = AppSession().CannotStoreFacts();
    if (failure.text.isEmpty())
        return true;
    QMessageBox box(QMessageBox::Warning, ApplicationTitle(),
                    QStringLiteral("Картотека не сможет сохранить этот тест.\n\n%1\n\n"
                                   "Тест можно провести и без сохранения: отчёт будет показан, и его можно "
                                   "сохранить в файл или распечатать.")
                        .arg(FailureMessage(QString(), failure, AppRegisterLocation())),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("DlgCannotStore"));
    QPushButton* goOn = box.addButton(QStringLiteral("Провести без сохранения"), QMessageBox::AcceptRole);
    goOn->setObjectName(QStringLiteral("GoOn"));
    QPushButton* stop = box.addButton(QStringLiteral("Не начинать"), QMessageBox::RejectRole);
    stop->setObjectName(QStringLiteral("DontStart"));
    box.setDefaultButton(stop);
    box.setEscapeButton(stop);
    AppDialogs().Exec(box);
    return box.clickedButton() == goOn;
}

void MainWindow::OpenRegister()
{
    registerWindow().ShowWindow();
}

void MainWindow::ShowAbout() { About().ShowModal(); }

void MainWindow::OpenCompanionPage()
{
    // Nothing is reported whether or not a browser opens.
    QDesktopServices::openUrl(QUrl(QStringLiteral(TINTORAL_COMPANION_URL)));
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Show events come again, for instance when a minimised window is restored. Without the flag,
    // that would throw a running test back to the idle screen.
    if (!m_shown) {
        m_shown = true;
        ShowIdleFirstTime();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!MayAbandonTest()) {
        // An ignored close event keeps the window open. The window's place is remembered only when
        // it really closes.
        event->ignore();
        return;
    }
    m_fit->Remember();
    QMainWindow::closeEvent(event);
}

void MainWindow::ChooseByKey(int key)
{
    // Takes the same count, width and height as the last layout, so that a digit meets the card
    // seen at that place. A negative slot means the key has no card.
    const int slot = SlotOfKey(key, m_cardCount, m_client->width(), m_cardsHeight);
    // A grey that was already chosen is hidden, and its key must not choose it again.
    if (slot >= 0 && !m_cards[slot]->isHidden())
        ChooseCard(m_cards[slot]);
}

// Flips only the full-screen bit, so a maximised window is maximised again afterwards.
void MainWindow::ToggleFullScreen() { setWindowState(windowState() ^ Qt::WindowFullScreen); }

void MainWindow::ShowIdleFirstTime()
{
    m_cardCount = 0;
    ShowIdle();
}

void MainWindow::LayOutCards()
{
    const int width = m_client->width(), height = m_client->height();
    m_instruction->resize(width + TitleOverhang, TitleHeight);
    m_instructionScreen->setGeometry(m_client->rect());
    // The cards keep their designed places where the foot line has room below them, and
    // leave it room where they would reach into it.
    const int foot = m_progress->sizeHint().height() + 4;
    m_cardsHeight = height;
    auto rects = LayoutCards(m_cardCount, width, height, TitleHeight);
    for (int k = 0; k < m_cardCount; ++k)
        if (rects[k].top + rects[k].side > height - foot)
            m_cardsHeight = height - foot;
    if (m_cardsHeight != height)
        rects = LayoutCards(m_cardCount, width, m_cardsHeight, TitleHeight);
    const int progress = m_progress->fontMetrics().horizontalAdvance(QStringLiteral("Секция 7 из 7") + AgainSuffix) + 2 * FootMargin;
    m_progress->setGeometry(FootMargin, height - foot, progress, foot);
    m_keyHints->setGeometry(FootMargin + progress, height - foot, width - 2 * FootMargin - progress, foot);
    for (int k = 0; k < m_cardCount; ++k)
        m_cards[k]->setGeometry(rects[k].left, rects[k].top, rects[k].side, rects[k].side);
}

bool MainWindow::TakesPress(quint64 timestamp)
{
    // A double click on the instruction screen or on a card is one press that moves the test
    // on and a second that lands on the cards shown next: only the first counts. The events'
    // own times are compared, so a slow event loop does not turn two choices into one.
    const auto interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    if (m_lastPress && timestamp >= *m_lastPress && timestamp - *m_lastPress < interval)
        return false;
    m_lastPress = timestamp;
    return true;
}

void MainWindow::ChooseCard(CardShape* card)
{
    // Hidden before the sequencer advances, since the next step may show this same card with a new
    // colour, and hiding it afterwards would undo that.
    card->hide();
    for (int slot = 0; slot < 5; ++slot)
        if (m_cards[slot] == card)
            AdvanceTest(*this, slot);
}
