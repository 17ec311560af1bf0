// The test sequencer: one call per card click moves the test on by the step table,
// records the answer in TestResults and tells its host what to show next.
#pragma once

#include "cards/Palette.h"

#include <QString>

#include <cstdint>

// What the sequencer needs of the window that runs a test. The main window implements
// it; so do the command-line tool and the tests.
class TestHost {
public:
    virtual ~TestHost() = default;

    virtual QString ApplicationTitle() const = 0;
    virtual void SetCaption(const QString& caption) = 0;
    virtual void ShowFiveCards(TColor c0, TColor c1, TColor c2, TColor c3, TColor c4) = 0;
    virtual void ShowTwoCards(TColor left, TColor right) = 0;
    virtual void ShowIdle() = 0;
    // Hides the welcome text and shows the instruction line and the test's menu.
    virtual void ShowTestScreen() = 0;
    // Asks what to do about contradictory answers: 1 repeat, 2 continue, 3 stop, 0 none.
    virtual int ShowContradiction() = 0;
    // Composes and shows the report of the finished test; returns when it is closed.
    virtual void ComposeReport() = 0;
    // Calendar seconds since 1970 that seed the shuffle of the eight-colour pairs.
    virtual std::uint32_t CalendarSeconds() = 0;
    // Whether the card of a slot is still showing (the grey left over is found so).
    virtual bool IsCardShowing(int slot) const = 0;

    int FStep = 0; // the step the next AdvanceTest performs
};

inline constexpr int SectionCount = 7;

// Answers of the contradiction dialog.
enum ContradictionAnswer { NoAnswer = 0, AnswerRepeat = 1, AnswerContinue = 2, AnswerStop = 3 };

// Section 1 to 7 of a step.
int SectionOfStep(int step);

// The caption of a section: the application title and " (Секция N из 7) ".
QString SectionCaption(const QString& applicationTitle, int section);

// Palette index of each tally index of the five four-colour sections.
extern const int FourColorPalette[5][4];

// slot -1 starts a test at step 0; 0-4 is the clicked card, already hidden by the host.
void AdvanceTest(TestHost& host, int slot);

// Clears the results and puts the first section on screen.
void StartTest(TestHost& host);
