// The main window: the idle screen with the welcome text, the instruction screen a test
// opens with, and the test screen with the instruction line, two or five cards and the
// progress line. It hosts the test sequencer and owns the application's other windows,
// which it hands to whoever needs one.
#pragma once

#include "session/Sequencer.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <optional>

class AboutDialog;
class CardShape;
class ContradictionDialog;
class InstructionScreen;
class QAction;
class QLabel;
class QPlainTextEdit;
class QShortcut;
class RegisterWindow;
class ReportWindow;
class ScreenFit;

class MainWindow : public QMainWindow, public TestHost {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // TestHost
    QString ApplicationTitle() const override;
    void SetCaption(const QString& caption) override;
    void ShowFiveCards(TColor c0, TColor c1, TColor c2, TColor c3, TColor c4) override;
    void ShowTwoCards(TColor left, TColor right) override;
    void ShowIdle() override;
    void ShowTestScreen() override;
    ContradictionAnswer ShowContradiction() override;
    void TestFinished() override;
    std::uint32_t CalendarSeconds() override;
    bool IsCardShowing(int slot) const override;

    // Starts a test as F2 does; the finished test is stored under this subject (none:
    // under "Без имени"). A test in progress with answers is given up only when the user
    // says so; a register that cannot store is told first, with the choice to go on
    // without storing; the instruction screen comes first when the setting asks for it.
    void StartTestFor(std::optional<qint64> subjectId);

    // The calendar seconds that seed the shuffle; a test may fix them.
    void SetClock(std::function<std::uint32_t()> clock) { m_clock = std::move(clock); }

    // The windows it owns.
    ContradictionDialog& Contradiction();
    ReportWindow& Report();
    AboutDialog& About();
    RegisterWindow& registerWindow(); // made when first opened

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void StartNewTest();
    void StopTest();
    void BeginTest();
    enum class Screen { Idle, Instruction, Cards };
    // What each screen shows of the client area, the menu and the keys.
    void Show(Screen screen);
    // From the idle screen into a test and back: the other windows and full screen.
    void EnterTest();
    void LeaveTest();
    void ShowInstruction();
    // True when nothing would be lost, or the user agreed to give up the answers given.
    bool MayAbandonTest();
    // False when the register cannot store and the user chose not to start.
    bool MayStartWithoutStoring();
    void SetKeyHints();
    void OpenRegister();
    void ShowAbout();
    void OpenCompanionPage();
    void ShowIdleFirstTime();
    void ChooseByKey(int key);
    void ChooseCard(CardShape* card);
    // Whether a press at `timestamp` is taken: not when it comes within the double-click
    // interval of the press taken before it on the test's screens.
    bool TakesPress(quint64 timestamp);
    void ToggleFullScreen();
    void LayOutCards();
    void HideAllCards();

    QWidget* m_client;
    CardShape* m_cards[5];
    int m_cardCount = 0; // laid out: 0, 2 or 5
    QLabel* m_instruction;
    QPlainTextEdit* m_welcome;
    InstructionScreen* m_instructionScreen;
    QLabel* m_progress; // "Секция 2 из 7", at the bottom of the test screen
    QLabel* m_keyHints; // the keys of the cards on screen, beside it
    int m_cardsHeight = 0; // the height the cards are laid out in
    QAction* m_startAction;      // "&Начать" (F2)
    QAction* m_stopAction;       // "&Закончить" (F3), during a test
    QAction* m_registerAction;   // "&Картотека", while no test runs
    QAction* m_aboutAction;      // "&О программе"
    QAction* m_companionAction;  // the companion product's page
    QAction* m_settingsAction;   // "&Настройки", while no test runs
    QAction* m_showInstruction; // "Показывать инструкцию"
    QAction* m_showKeyHints;    // "Подсказки клавиш под карточками"
    QAction* m_fullScreenTest;  // "Тест во весь экран"
    // While a test runs, the program's other windows (the register with other clients' names
    // and notes among them) are hidden and the window's state before the test is kept; both
    // come back when the test ends or stops.
    QList<QPointer<QWidget>> m_hiddenForTest;
    Qt::WindowStates m_stateBeforeTest;
    bool m_shown = false;
    ScreenFit* m_fit;
    QList<QShortcut*> m_cardKeys; // on the test screen only
    QList<QShortcut*> m_readyKeys; // Space and Enter, on the instruction screen only
    std::optional<quint64> m_lastPress; // the time of the last press taken, of its event
    bool m_testRunning = false;   // from the instruction screen or first cards to idle
    std::function<std::uint32_t()> m_clock;
    std::optional<qint64> m_subjectId; // whom the test in progress is stored under

    ContradictionDialog* m_contradiction = nullptr;
    ReportWindow* m_report = nullptr;
    AboutDialog* m_aboutBox = nullptr;
    RegisterWindow* m_registerWindow = nullptr;
};
