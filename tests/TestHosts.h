// A stand-in for the main window that records what the sequencer asks of it.
#pragma once

#include "cards/Sequencer.h"

#include <QList>
#include <QString>

#include <functional>

class RecordingHost : public TestHost {
public:
    QString ApplicationTitle() const override;
    void SetCaption(const QString& caption) override { caption_ = caption; captions.append(caption); }
    void ShowFiveCards(TColor c0, TColor c1, TColor c2, TColor c3, TColor c4) override;
    void ShowTwoCards(TColor left, TColor right) override;
    void ShowIdle() override;
    void ShowTestScreen() override { testScreen = true; }
    int ShowContradiction() override;
    void ComposeReport() override;
    std::uint32_t CalendarSeconds() override { return seconds; }
    bool IsCardShowing(int slot) const override { return visible[slot]; }

    // A card click as the main window makes it: the card hides, then the sequencer runs.
    void Click(int slot);
    // Clicks the card of the given colour; false when no visible card shows it.
    bool ClickColour(TColor colour);
    int VisibleCount() const;

    std::uint32_t seconds = 0;
    QList<int> answers;     // next answers of the contradiction dialog; 0 when empty
    int contradictions = 0; // times the dialog was shown
    int reports = 0;
    int twoCardShows = 0;
    bool idle = true;
    bool idleBeforeReport = false;
    bool testScreen = false;
    QString caption_;
    QStringList captions;
    TColor colour[5] = {};
    bool visible[5] = {};
    std::function<void()> onReport;
    QList<int> clicked; // every slot clicked, in order
};

// Plays a whole test through the host: greys in the given order, then the eight colours
// by a preference order (the earlier colour in `preference` wins), then every four-colour
// pair by tally index order (the lower index wins) unless `fourColourPick` says otherwise.
void PlayGreys(RecordingHost& host, const int order[4]);
void PlayEightColours(RecordingHost& host, const int preference[8]);
void PlayFourColourSection(RecordingHost& host, const int rank[4]);
// A whole test without repeats from StartTest to the report: greys 0-3, the colours in
// the order 3 4 2 1 5 0 6 7, every four-colour section ranked 3 1 2 0.
void PlayWholeTest(RecordingHost& host);
