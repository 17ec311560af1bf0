/*
 * Drives the test sequencer without a window: the recording host passes display calls on to the
 * headless host and notes them, while the players turn a wished-for ranking into clicks by looking
 * up the colours on show. The players must run in the sequencer's order: StartTest, four greys,
 * the eight-colour pairs, then the four-colour sections.
 */
#include "tests/support/TestHosts.h"

FinishedTest Finished(const HeadlessHost& host)
{
    return FinishTest(host.Session, host.ReportMoment(), host.locale, TextGender::Masculine);
}

void RecordingHost::SetCaption(const QString& text)
{
    HeadlessHost::SetCaption(text);
    captions.append(text);
}

void RecordingHost::ShowFiveCards(TColor c0, TColor c1, TColor c2, TColor c3, TColor c4)
{
    HeadlessHost::ShowFiveCards(c0, c1, c2, c3, c4);
    idle = false;
}

void RecordingHost::ShowTwoCards(TColor left, TColor right)
{
    HeadlessHost::ShowTwoCards(left, right);
    idle = false;
    ++twoCardShows;
}

void RecordingHost::ShowIdle()
{
    HeadlessHost::ShowIdle();
    idle = true;
}

void RecordingHost::ShowTestScreen()
{
    HeadlessHost::ShowTestScreen();
    testScreen = true;
}

ContradictionAnswer RecordingHost::ShowContradiction()
{
    ++contradictions;
    return HeadlessHost::ShowContradiction();
}

// The base is not called here, so the state is set by hand; onReport runs last and finds it and
// the count up to date.
void RecordingHost::TestFinished()
{
    idleBeforeReport = idle;
    ++reports;
    state = State::Report;
    if (onReport)
        onReport();
}

void PlayGreys(HeadlessHost& host, const int order[4])
{
    for (int i = 0; i < 4; ++i)
        host.Click(order[i]);
}

void PlayEightColours(HeadlessHost& host, const int preference[8])
{
    auto rankOf = [&](TColor c) {
        for (int i = 0; i < 8; ++i)
            if (EightColours[preference[i]] == c)
                return i;
        return 99;
    };
    // Each of the 8 x 7 / 2 = 28 pairs is read afresh, as a click brings up the next.
    for (int n = 0; n < 28; ++n)
        host.Click(rankOf(host.colour[0]) < rankOf(host.colour[1]) ? 0 : 1);
}

// Step is read once before the clicks, so the section must already be on show: section 3 gives row
// 0, section 7 row 4.
void PlayFourColourSection(HeadlessHost& host, const int rank[4])
{
    // rank[k]: wins wanted for tally index k (0..3, all different), so a higher rank wins.
    const int row = SectionOfStep(host.Step) - 3;
    auto indexOf = [&](TColor c) {
        for (int k = 0; k < 4; ++k)
            if (Palette[FourColourPalette[row][k]] == c)
                return k;
        return -1;
    };
    for (int n = 0; n < 6; ++n)
        host.Click(rank[indexOf(host.colour[0])] > rank[indexOf(host.colour[1])] ? 0 : 1);
}

void PlayCyclicEightColours(HeadlessHost& host)
{
    // Colour a beats b when (b - a) mod 8 is 1 to 3, or 4 and a < b.
    auto beats = [](int a, int b) {
        // Adding 8 keeps the remainder from going negative: 5 against 0 gives 3 and wins. Colour 0
        // beats 1, 2, 3 and 4, while 5 beats only 6, 7 and 0.
        const int d = (b - a + 8) % 8;
        return d >= 1 && d <= 3 ? true : d == 4 ? a < b : false;
    };
    auto colourOf = [](TColor c) {
        for (int k = 0; k < 8; ++k)
            if (EightColours[k] == c)
                return k;
        return -1;
    };
    for (int n = 0; n < 28; ++n)
        host.Click(beats(colourOf(host.colour[0]), colourOf(host.colour[1])) ? 0 : 1);
}

void PlayWholeTest(HeadlessHost& host)
{
    StartTest(host);
    const int greys[4] = {0, 1, 2, 3};
    PlayGreys(host, greys);
    const int preference[8] = {3, 4, 2, 1, 5, 0, 6, 7};
    PlayEightColours(host, preference);
    const int ranks[4] = {3, 1, 2, 0};
    for (int s = 0; s < 5; ++s)
        PlayFourColourSection(host, ranks);
}

// host.answers must hold AnswerRepeat beforehand, as the second round of 28 pairs counts on it.
void PlayTestWithRepeats(HeadlessHost& host)
{
    StartTest(host);
    const int greysBefore[4] = {4, 3, 2, 1};
    PlayGreys(host, greysBefore);
    host.Click(1);
    host.Click(0);
    StartTest(host); // F2: only what follows counts
    const int greys[4] = {2, 0, 4, 1};
    PlayGreys(host, greys);
    PlayCyclicEightColours(host); // contradictory: the dialog answers "repeat"
    const int preference[8] = {2, 3, 4, 1, 0, 5, 7, 6};
    PlayEightColours(host, preference);
    const int tied[6] = {1, 0, 0, 1, 0, 0}; // tallies 2,2,1,1: the section is asked again
    for (int slot : tied)
        host.Click(slot);
    // Five rows for five sections: the first answers again the section just tied.
    const int ranks[5][4] = {{3, 0, 2, 1}, {0, 1, 3, 2}, {3, 2, 1, 0}, {2, 3, 0, 1}, {1, 3, 2, 0}};
    for (const auto& r : ranks)
        PlayFourColourSection(host, r);
}
