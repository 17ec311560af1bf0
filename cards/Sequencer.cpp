/*
 * Runs the test as a numbered state machine. A host calls StartTest once and then AdvanceTest for
 * a click; host.FStep says which step comes next, and the answers gather in TestResults. Steps 0
 * to 4 rank the five greys, 5 and 6 go through the pairs of eight colours, 7 judges those answers,
 * and the decades 10 to 50 hold the four-colour sections. A step that ends a section runs straight
 * on into the next within the same click.
 */
#include "cards/Sequencer.h"

#include "scoring/Lusher.h"

const int FourColorPalette[5][4] = {
    {7, 12, 14, 17},  // basic colours: dark blue, blue-green, orange-red, yellow
    {7, 8, 6, 5},     // blue table
    {11, 12, 10, 9},  // green table
    {15, 16, 14, 13}, // red table
    {19, 20, 18, 17}, // yellow table
};

namespace {

// The six pairs of every four-colour section as tally indices, left card first.
constexpr int FourColorPairs[6][2] = {{0, 3}, {1, 2}, {0, 1}, {3, 2}, {0, 2}, {1, 3}};

void ShowPair(TestHost& host)
{
    const TPairItem& pair = TestResults.Pairs[TestResults.PairPos];
    host.ShowTwoCards(EightColors[pair.first], EightColors[pair.second]);
}

void ShowFourColorPair(TestHost& host, int row, int pair)
{
    host.ShowTwoCards(Palette[FourColorPalette[row][FourColorPairs[pair][0]]],
                      Palette[FourColorPalette[row][FourColorPairs[pair][1]]]);
}

void ContinueAt(TestHost& host, int step, int slot)
{
    // AdvanceTest has already raised FStep, so it is set again here before the next step runs
    // within the same click. The slot must not be negative, or AdvanceTest would go back to step
    // 0.
    host.FStep = step;
    AdvanceTest(host, slot);
}

void ContradictionRule(TestHost& host, int slot)
{
    if (!CheckEightColors()) {
        ContinueAt(host, 10, slot);
        return;
    }
    switch (host.ShowContradiction()) {
    case AnswerRepeat:
        ContinueAt(host, 5, slot);
        break;
    case AnswerStop:
        host.ShowIdle();
        break;
    default: // Continue, or the dialog closed without an answer
        ContinueAt(host, 10, slot);
        break;
    }
}

// Step s of a four-colour section whose first step is `first`.
void FourColorStep(TestHost& host, int first, int s, int slot)
{
    const int row = first / 10 - 1;
    const int offset = s - first;
    // The click answers the pair shown one step earlier. At step 23, first is 20, row is 1 and
    // offset is 3: pair 2 is tallied, then pair 3 is shown.
    if (offset > 0) {
        const int* answered = FourColorPairs[offset - 1];
        ++TestResults.FourTally[row][slot == 0 ? answered[0] : answered[1]];
    }
    if (offset < 6) {
        ShowFourColorPair(host, row, offset);
        return;
    }
    // Without a strict order the section starts over; its tallies are zeroed first so that the old
    // answers do not add to the new.
    if (!IsStrictOrder(TestResults.FourTally[row])) {
        for (int& t : TestResults.FourTally[row])
            t = 0;
        ContinueAt(host, first, slot);
    } else if (first < 50) {
        ContinueAt(host, first + 10, slot);
    } else {
        host.ShowIdle();
        host.ComposeReport();
    }
}

} // namespace

int SectionOfStep(int step)
{
    if (step < 5)
        return 1;
    if (step < 10)
        return 2;
    if (step < 50)
        return step / 10 + 2;
    return 7;
}

QString SectionCaption(const QString& applicationTitle, int section)
{
    return applicationTitle + QStringLiteral(" (Секция %1 из %2) ").arg(section).arg(SectionCount);
}

void AdvanceTest(TestHost& host, int slot)
{
    if (slot < 0)
        host.FStep = 0;
    host.SetCaption(SectionCaption(host.ApplicationTitle(), SectionOfStep(host.FStep)));
    const int s = host.FStep++;

    if (s == 0) {
        host.ShowFiveCards(Palette[0], Palette[1], Palette[2], Palette[3], Palette[4]);
    } else if (s >= 1 && s <= 4) {
        TestResults.GreyOrder[s - 1] = slot;
        if (s == 4) {
            // The host has hidden the four clicked cards, so the one still showing takes the fifth
            // place.
            for (int k = 0; k < 5; ++k)
                if (host.IsCardShowing(k))
                    TestResults.GreyOrder[4] = k;
            ContinueAt(host, 5, slot);
        }
    } else if (s == 5) {
        BuildPairs(host.CalendarSeconds());
        TestResults.PairPos = 0;
        ShowPair(host);
    } else if (s == 6) {
        TPairItem& pair = TestResults.Pairs[TestResults.PairPos];
        pair.side = slot == 0 ? 0 : 1;
        ++TestResults.Scores[slot == 0 ? pair.first : pair.second].wins;
        if (TestResults.PairPos < 27) {
            ++TestResults.PairPos;
            ShowPair(host);
            // The increment above left FStep at 7; setting it back keeps the next click on step 6
            // until pair 27 is answered.
            host.FStep = 6;
        } else {
            ContinueAt(host, 7, slot);
        }
    } else if (s == 7) {
        ContradictionRule(host, slot);
    } else if (s >= 10 && s <= 56 && s % 10 <= 6) {
        FourColorStep(host, s - s % 10, s, slot);
    }
}

void StartTest(TestHost& host)
{
    ClearTallies();
    host.ShowTestScreen();
    AdvanceTest(host, -1);
}
