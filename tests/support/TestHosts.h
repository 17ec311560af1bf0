// A stand-in for the main window that records what the sequencer asks of it.
#pragma once

#include "session/HeadlessHost.h"
#include "register/FinishedTest.h"

#include <QList>
#include <QString>

#include <functional>

// The headless host with a log of what the sequencer asked of it. The report is only
// counted, not composed, so that a test sees the tallies as the sequencer left them.
class RecordingHost : public HeadlessHost {
public:
    void SetCaption(const QString& text) override;
    void ShowFiveCards(TColor c0, TColor c1, TColor c2, TColor c3, TColor c4) override;
    void ShowTwoCards(TColor left, TColor right) override;
    void ShowIdle() override;
    void ShowTestScreen() override;
    ContradictionAnswer ShowContradiction() override;
    void TestFinished() override;

    int contradictions = 0; // times the dialog was shown
    int reports = 0;
    int twoCardShows = 0;
    bool idle = true;
    bool idleBeforeReport = false;
    bool testScreen = false;
    QStringList captions;
    std::function<void()> onReport;
};

// The finished test of the host, at the moment and in the locale it was given.
FinishedTest Finished(const HeadlessHost& host);

// Plays a whole test through the host: greys in the given order, then the eight colours
// by a preference order (the earlier colour in `preference` wins), then every four-colour
// pair by tally index order (the lower index wins) unless `fourColourPick` says otherwise.
void PlayGreys(HeadlessHost& host, const int order[4]);
void PlayEightColours(HeadlessHost& host, const int preference[8]);
void PlayFourColourSection(HeadlessHost& host, const int rank[4]);
// Eight-colour answers that give every colour equal wins in pairs (4,4,4,4,3,3,3,3), so
// the ranking meets two ties at compared positions: the answers are contradictory.
void PlayCyclicEightColours(HeadlessHost& host);
// A whole test without repeats from StartTest to the report: greys 0-3, the colours in
// the order 3 4 2 1 5 0 6 7, every four-colour section ranked 3 1 2 0.
void PlayWholeTest(HeadlessHost& host);
// A test with a start-over in the middle of the eight colours, a contradiction (answered
// "repeat" by the host) and a four-colour section answered with ties (asked again).
void PlayTestWithRepeats(HeadlessHost& host);
