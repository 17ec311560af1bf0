// The test sequencer: one call per card click moves the test on by the step table,
// records the answer in TestResults and tells its host what to show next.
#pragma once

#include "cards/Palette.h"
#include "session/TestSession.h"

#include <QString>

#include <cstdint>

// "Tintoral 2.0 - Полный Цветовой Тест Люшера", with the release of version/Version.h: the
// caption of the idle window, and the start of every section's caption.
QString TintoralTitle();

// Answers of the contradiction dialog.
enum ContradictionAnswer { NoAnswer = 0, AnswerRepeat = 1, AnswerContinue = 2, AnswerStop = 3 };

// What the sequencer needs of the window that runs a test. The main window implements
// it; so do the command-line tool, the replay of stored tests and the tests.
class TestHost {
public:
    virtual ~TestHost() = default;

    virtual QString ApplicationTitle() const { return TintoralTitle(); }
    virtual void SetCaption(const QString& caption) = 0;
    virtual void ShowFiveCards(TColor c0, TColor c1, TColor c2, TColor c3, TColor c4) = 0;
    virtual void ShowTwoCards(TColor left, TColor right) = 0;
    virtual void ShowIdle() = 0;
    // Hides the welcome text and shows the instruction line and the test's menu.
    virtual void ShowTestScreen() = 0;
    // Asks what to do about contradictory answers.
    virtual ContradictionAnswer ShowContradiction() = 0;
    // The test is over: the host makes what it keeps of it (the main window its report, its
    // stored test and the results window; the headless host only notes the end) and returns
    // when that is done.
    virtual void TestFinished() = 0;
    // Calendar seconds since 1970 that seed the shuffle of the eight-colour pairs.
    virtual std::uint32_t CalendarSeconds() = 0;
    // Whether the card of a slot is still showing (the grey left over is found so).
    virtual bool IsCardShowing(int slot) const = 0;
    // A monotonic clock for the time from showing cards to a choice.
    virtual qint64 MonotonicMilliseconds();

    int Step = 0;       // the step the next AdvanceTest performs
    TestSession Session; // the test this host runs
};

inline constexpr int SectionCount = 7;

// The step table: the values of Step that start something.
enum TestStep {
    GreysStep = 0,            // shows the five greys; steps 1-4 take the first four choices
    LastGreyStep = 4,         // the fourth grey chosen: the fifth is the one left over
    FirstPairStep = 5,        // lays out the 28 pairs and shows the first
    PairStep = 6,             // a pair answered: the next one, or the ranking
    ContradictionStep = 7,    // ranks the eight colours and asks about contradictions
    BasicColoursStep = 10,    // the first four-colour section takes steps 10-16
    SectionSpan = 10,         // each further four-colour section starts ten steps later
    YellowShadesStep = 50,    // the last four-colour section, steps 50-56
    PairsPerFourColourSection = 6,
};

// Section 1 to 7 of a step.
int SectionOfStep(int step);

// The caption of a section: the application title and " (Секция N из 7) ".
QString SectionCaption(const QString& applicationTitle, int section);

// Palette index of each tally index of the five four-colour sections.
extern const int FourColourPalette[5][4];

// slot -1 starts a test at step 0; 0-4 is the clicked card, already hidden by the host.
void AdvanceTest(TestHost& host, int slot);

// Clears the results, starts a new answer record and puts the first section on screen.
void StartTest(TestHost& host);
