/*
 * Runs a test as a step machine over host.Step: StartTest clears the results and shows the first
 * cards, and each later AdvanceTest records the choice and then performs the current step. A step
 * stores the answer in Session.TestResults and shows the next cards, or passes straight on to
 * another step through ContinueAt, so one click can run several steps. ShowCards and RecordChoice
 * share ShownCards and ShownAt, which tie a choice to the cards it was made among. The host must
 * hide the clicked card before it calls AdvanceTest.
 */
#include "session/Sequencer.h"

#include "scoring/Lusher.h"
#include "version/Version.h"

#include <chrono>

const int FourColourPalette[5][4] = {
    {7, 12, 14, 17},  // basic colours: dark blue, blue-green, orange-red, yellow
    {7, 8, 6, 5},     // blue table
    {11, 12, 10, 9},  // green table
    {15, 16, 14, 13}, // red table
    {19, 20, 18, 17}, // yellow table
};

namespace {

// The six pairs of every four-colour section as tally indices, left card first.
constexpr int FourColourPairs[6][2] = {{0, 3}, {1, 2}, {0, 1}, {3, 2}, {0, 2}, {1, 3}};

// The cards the sequencer puts on screen go through these, so that the session knows
// what a choice was made among.
void ShowCards(TestHost& host, std::initializer_list<int> paletteIndices)
{
    TestSession& session = host.Session;
    int slot = 0;
    // A pair fills two slots only; without this reset slots 2-4 would keep cards shown earlier.
    for (int& shown : session.ShownCards)
        shown = -1;
    for (int index : paletteIndices)
        session.ShownCards[slot++] = index;
    session.ShownAt = host.MonotonicMilliseconds();
    const int* c = session.ShownCards;
    if (paletteIndices.size() == 5)
        host.ShowFiveCards(Palette[c[0]], Palette[c[1]], Palette[c[2]], Palette[c[3]], Palette[c[4]]);
    else
        host.ShowTwoCards(Palette[c[0]], Palette[c[1]]);
}

void ShowPair(TestHost& host)
{
    const TTestResults& results = host.Session.TestResults;
    const TPairItem& pair = results.Pairs[results.PairPos];
    ShowCards(host, {EightColourIndex[pair.first], EightColourIndex[pair.second]});
}

void ShowFourColourPair(TestHost& host, int row, int pair)
{
    ShowCards(host, {FourColourPalette[row][FourColourPairs[pair][0]], FourColourPalette[row][FourColourPairs[pair][1]]});
}

void Record(TestHost& host, TRecordEvent::Kind kind, int value, std::uint32_t seconds = 0)
{
    TRecordEvent event;
    event.kind = kind;
    // Advance has already raised Step when it records: a repeat after step 16 sees 17, which is
    // still section 3.
    event.section = SectionOfStep(host.Step);
    event.value = value;
    event.seconds = seconds;
    host.Session.Record.events.append(event);
}

void Advance(TestHost& host, int slot);

// The slot passed on must not be negative, or Advance would go back to step 0.
void ContinueAt(TestHost& host, int step, int slot)
{
    host.Step = step;
    Advance(host, slot);
}

void ContradictionRule(TestHost& host, int slot)
{
    if (!CheckEightColors(host.Session.TestResults)) {
        ContinueAt(host, BasicColoursStep, slot);
        return;
    }
    const ContradictionAnswer answer = host.ShowContradiction();
    Record(host, TRecordEvent::Dialog, answer);
    switch (answer) {
    case AnswerRepeat:
        Record(host, TRecordEvent::Repeat, 0);
        ContinueAt(host, FirstPairStep, slot);
        break;
    case AnswerStop:
        host.ShowIdle();
        break;
    default: // Continue, or the dialog closed without an answer
        ContinueAt(host, BasicColoursStep, slot);
        break;
    }
}

// Step s of a four-colour section whose first step is `first`.
void FourColourStep(TestHost& host, int first, int s, int slot)
{
    TTestResults& results = host.Session.TestResults;
    // Step 23 gives first 20, row 1 and offset 3: the click answers pair 2, and pair 3 is shown
    // next.
    const int row = first / SectionSpan - 1;
    const int offset = s - first;
    if (offset > 0) {
        const int* answered = FourColourPairs[offset - 1];
        ++results.FourTally[row][slot == 0 ? answered[0] : answered[1]];
    }
    if (offset < PairsPerFourColourSection) {
        ShowFourColourPair(host, row, offset);
        return;
    }
    if (!IsStrictOrder(results.FourTally[row])) {
        // The code above only adds wins, so a repeated section has to start from zero or it would
        // count the old ones too.
        for (int& t : results.FourTally[row])
            t = 0;
        Record(host, TRecordEvent::Repeat, 0);
        ContinueAt(host, first, slot);
    } else if (first < YellowShadesStep) {
        ContinueAt(host, first + SectionSpan, slot);
    } else {
        host.ShowIdle();
        host.TestFinished();
    }
}

void Advance(TestHost& host, int slot)
{
    if (slot < 0)
        host.Step = GreysStep;
    // Must come before Step is raised: step 4 still belongs to section 1, while 5 would give
    // section 2.
    host.SetCaption(SectionCaption(host.ApplicationTitle(), SectionOfStep(host.Step)));
    TTestResults& results = host.Session.TestResults;
    // Raised before the step runs, so that a branch can set Step itself: PairStep puts it back to
    // 6 while pairs remain.
    const int s = host.Step++;

    if (s == GreysStep) {
        ShowCards(host, {0, 1, 2, 3, 4});
    } else if (s > GreysStep && s <= LastGreyStep) {
        results.GreyOrder[s - 1] = slot;
        if (s == LastGreyStep) {
            // Clicked slots 2, 0, 4, 1 leave slot 3. The loop keeps the highest slot still
            // showing, so the card just clicked must already be hidden.
            for (int k = 0; k < 5; ++k)
                if (host.IsCardShowing(k))
                    results.GreyOrder[4] = k;
            ContinueAt(host, FirstPairStep, slot);
        }
    } else if (s == FirstPairStep) {
        const std::uint32_t seconds = host.CalendarSeconds();
        // Kept so that a replay can shuffle the pairs alike; a repeat reads the clock again and
        // records another seed.
        Record(host, TRecordEvent::Clock, 0, seconds);
        BuildPairs(results, seconds);
        results.PairPos = 0;
        ShowPair(host);
    } else if (s == PairStep) {
        TPairItem& pair = results.Pairs[results.PairPos];
        pair.side = slot == 0 ? 0 : 1;
        ++results.Scores[slot == 0 ? pair.first : pair.second].wins;
        if (results.PairPos < 27) {
            ++results.PairPos;
            ShowPair(host);
            host.Step = PairStep;
        } else {
            ContinueAt(host, ContradictionStep, slot);
        }
    } else if (s == ContradictionStep) {
        ContradictionRule(host, slot);
    } else if (s >= BasicColoursStep && s <= YellowShadesStep + PairsPerFourColourSection
               && s % SectionSpan <= PairsPerFourColourSection) {
        FourColourStep(host, s - s % SectionSpan, s, slot);
    }
}

// A choice among the cards on screen: what was shown, which slot, and how long it took.
void RecordChoice(TestHost& host, int slot)
{
    TestSession& session = host.Session;
    const qint64 now = host.MonotonicMilliseconds();
    Record(host, TRecordEvent::Choice, slot);
    TRecordEvent& choice = session.Record.events.last();
    std::copy(std::begin(session.ShownCards), std::end(session.ShownCards), choice.cards);
    choice.milliseconds = now - session.ShownAt;
    // The grey chosen leaves the screen; the others stay for the next choice.
    session.ShownCards[slot] = -1;
    // Greys shown at 1000 and chosen at 3500 and 4200 record 2500 and 700 ms: each choice counts
    // from the one before.
    session.ShownAt = now;
}

} // namespace

QString TintoralTitle()
{
    return QStringLiteral("Tintoral " TINTORAL_RELEASE " - Полный Цветовой Тест Люшера");
}

qint64 TestHost::MonotonicMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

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
    // Recorded before Advance, which may replace ShownCards and ShownAt with those of the next
    // cards.
    if (slot >= 0 && slot < 5)
        RecordChoice(host, slot);
    Advance(host, slot);
}

void StartTest(TestHost& host)
{
    ClearTallies(host.Session.TestResults);
    host.Session.Record = {};
    host.ShowTestScreen();
    // The -1 makes Advance return to step 0 and records no choice, so a test can also be restarted
    // midway.
    AdvanceTest(host, -1);
}
