// The main window: the idle screen with the welcome text, and the test screen with the
// instruction line and two or five cards. It hosts the test sequencer.
#pragma once

#include "cards/Sequencer.h"

#include <QMainWindow>

#include <functional>
#include <optional>

class QAction;
class QLabel;
class QMenuBar;
class QPlainTextEdit;
class QShortcut;
class ScreenFit;

// A card: a borderless filled rectangle; any mouse button pressed on it chooses it.
class TCardShape : public QWidget {
    Q_OBJECT
public:
    explicit TCardShape(QWidget* parent);
    void setBrushColor(TColor colour);
    TColor brushColor() const { return m_colour; }

signals:
    void mouseDown(TCardShape* card);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TColor m_colour = 0;
};

class TFrmCard : public QMainWindow, public TestHost {
    Q_OBJECT
public:
    explicit TFrmCard(QWidget* parent = nullptr);

    // TestHost
    QString ApplicationTitle() const override;
    void SetCaption(const QString& caption) override;
    void ShowFiveCards(TColor c0, TColor c1, TColor c2, TColor c3, TColor c4) override;
    void ShowTwoCards(TColor left, TColor right) override;
    void ShowIdle() override;
    void ShowTestScreen() override;
    ContradictionAnswer ShowContradiction() override;
    void ComposeReport() override;
    std::uint32_t CalendarSeconds() override;
    bool IsCardShowing(int slot) const override;

    void StartTest();
    // Starts a test as F2 does; the finished test is stored under this subject.
    void StartTestFor(std::optional<qint64> subjectId);

    // The calendar seconds that seed the shuffle; a test may fix them.
    void SetClock(std::function<std::uint32_t()> clock) { m_clock = std::move(clock); }

    TCardShape* S0;
    TCardShape* S1;
    TCardShape* S2;
    TCardShape* S3;
    TCardShape* S4;
    QLabel* Title;
    QPlainTextEdit* TxtAbout;
    QMenuBar* MnuMain;
    QAction* N2;
    QAction* N6;
    QAction* N5;
    QAction* iPhoneiPad1;
    QAction* NRegister; // "Картотека": the register window

    TCardShape* FCards[5];
    int FCardCount = 0;

public slots:
    void N2Click();
    void N6Click();
    void N5Click();
    void iPhoneiPad1Click();
    void NRegisterClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void ChooseByKey(int key);
    void ToggleFullScreen();
    void FormResize();
    void MouseDown(TCardShape* card);
    void HideAllCards();

    QWidget* m_client;
    bool m_shown = false;
    ScreenFit* m_fit;
    QList<QShortcut*> m_cardKeys; // on the test screen only
    std::function<std::uint32_t()> m_clock;
    std::optional<qint64> m_subjectId; // whom the test in progress is stored under
};

extern TFrmCard* FrmCard;
