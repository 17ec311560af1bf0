// Random play of the real sequencer against a small model of what a person must see.
//
// Every sequence starts from an idle window and applies random actions: clicks on
// visible cards, F2 (start again), F3 (back to idle, as the window's "end" command does)
// and random answers 0-3 of the contradiction dialog. After each action the state the
// host shows and the results record are checked against the model.
//
// TINTORAL_PROPERTY_SEED=<n> replays the one sequence with that seed;
// TINTORAL_PROPERTY_SEQUENCES=<n> changes how many sequences run (default 100000; a
// sanitizer build takes about ten times as long, so a smaller count suits a quick look).
#include "session/HeadlessHost.h"
#include "scoring/Lusher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// The six pairs of a four-colour section as tally indices, left card first.
constexpr int PairOrder[6][2] = {{0, 3}, {1, 2}, {0, 1}, {3, 2}, {0, 2}, {1, 3}};

// The headless host with the dialog answered at random and the report only counted.
class PropertyHost : public HeadlessHost {
public:
    // The host draws from the same generator as the sequence, so one seed fixes the clicks and the
    // dialog answers together. Only a reference is kept, so the generator must outlive the host.
    PropertyHost(std::mt19937& rng, std::uint32_t calendarSeconds) : m_rng(rng) { seconds = calendarSeconds; }

    void ShowFiveCards(TColor c0, TColor c1, TColor c2, TColor c3, TColor c4) override
    {
        HeadlessHost::ShowFiveCards(c0, c1, c2, c3, c4);
        idle = false;
    }
    void ShowTwoCards(TColor left, TColor right) override
    {
        HeadlessHost::ShowTwoCards(left, right);
        idle = false;
    }
    void ShowIdle() override
    {
        HeadlessHost::ShowIdle();
        idle = true;
    }
    // The answer is drawn at the moment the dialog opens and queued before the base class runs.
    // RunSequence later reads it back from the end of dialogs to move its model the same way.
    ContradictionAnswer ShowContradiction() override
    {
        answers.append(ContradictionAnswer(std::uniform_int_distribution<int>(0, 3)(m_rng)));
        return HeadlessHost::ShowContradiction();
    }
    // Whether the window was idle has to be noted here, inside the call. After the click returns,
    // cards hidden before the report could not be told from cards hidden after it.
    void TestFinished() override
    {
        ++reports;
        idleAtReport = idle && VisibleCount() == 0;
    }

    // True from the beginning, because a sequence can open with F3, and Check then expects an idle
    // window that no ShowIdle call of the sequencer has produced.
    bool idle = true;
    int reports = 0;
    bool idleAtReport = false;

private:
    std::mt19937& m_rng;
};

// Greys in the order chosen; fixed storage, as a sequence starts afresh many times.
struct GreyList {
    int items[5] = {};
    int count = 0;
    const int* begin() const { return items; }
    const int* end() const { return items + count; }
    int size() const { return count; }
    int operator[](int i) const { return items[i]; }
    // There is no bounds check: the list holds five entries at most. RunSequence keeps to this by
    // adding four clicked greys and then the one left over.
    void push_back(int v) { items[count++] = v; }
};

// What the sequencer must have done so far, built from the actions alone.
struct Model {
    enum class Phase { Idle, Greys, Eight, Four };

    Phase phase = Phase::Idle;
    bool started = false; // a test has been started since the window opened
    GreyList greyOrder;
    // Tells Check which rule to use for GreyOrder: a full permutation once true, the choices so
    // far followed by zeros while false. It stays true through the later sections until a new
    // start.
    bool greysDone = false;
    // Copied from the sequencer's results when section 2 begins, as the model does not work out
    // the order of the pairs itself. From then on the copy is the reference, and the sides are
    // filled in from the clicks.
    TPairItem pairs[28] = {};
    int pairPos = 0;
    int wins[8] = {};
    // Set after the 28th answer and taken back if the dialog answer is to repeat. While it is true
    // the ranked scores are checked, also in idle after a stop.
    bool eightDone = false;
    int row = 0;    // four-colour row now asked (or last asked)
    int offset = 0; // pair of that row now shown
    int tally[5][4] = {};
    // Counts finished rows, where row names the one being asked. They part at the end of a test:
    // rowsPassed becomes 5 while row stays at 4, so row remains a valid index.
    int rowsPassed = 0;

    // Maps the phase to the number in the caption: rows 0 to 4 become sections 3 to 7, and idle
    // gives 0, which no caption uses.
    int Section() const
    {
        switch (phase) {
        case Phase::Greys: return 1;
        case Phase::Eight: return 2;
        case Phase::Four: return row + 3;
        case Phase::Idle: break;
        }
        return 0;
    }

    void Start()
    {
        *this = Model{};
        // Must follow the assignment above, which resets this flag along with everything else.
        started = true;
        phase = Phase::Greys;
    }
};

// Per-sequence way of answering: a hidden preference followed except for some noise.
struct Player {
    // Holds ranks by colour, not colours by rank: with ranks 5 for colour 2 and 1 for colour 6,
    // the player clicks colour 6. A ranking without noise contradicts itself nowhere, so it gives
    // strict results.
    std::array<int, 8> eightRank{};     // rank of each colour number, lower wins
    std::array<std::array<int, 4>, 5> fourRank{};
    double noise = 0.5;                  // chance of the other card
};

// Counters of one sequence. The test case adds them up over all sequences to show that the random
// play reached the paths it is meant to cover; deepestSection is combined by maximum instead.
struct Outcome {
    std::string failure; // empty when every check held
    int reports = 0;
    int dialogs[4] = {};
    int fourRepeats = 0;
    int deepestSection = 0;
    int restarts = 0;
    int ends = 0;
};

// Holds nothing but the captions and changes nothing in Check, so a single object serves all
// sequences of a run.
class Checker {
public:
    Checker()
    {
        // Entry 0 stays empty, since section 0 stands for idle and Check compares that caption
        // with the plain title.
        for (int s = 1; s <= SectionCount; ++s)
            m_captions[s] = SectionCaption(TintoralTitle(), s);
    }

    // Empty when the host and the results agree with the model; else what differs.
    std::string Check(const Model& m, const PropertyHost& h) const
    {
        const TTestResults& TestResults = h.Session.TestResults;
        std::string why;
        // Keeps the first difference and ignores later ones, so the order of the checks below
        // decides which message is reported: cards, caption, greys, eight colours, four colours.
        auto fail = [&](const std::string& what) {
            if (why.empty())
                why = what;
        };

        // Cards on screen.
        switch (m.phase) {
        case Model::Phase::Idle:
            if (h.VisibleCount() != 0)
                fail("idle shows " + std::to_string(h.VisibleCount()) + " cards");
            if (!h.idle)
                fail("idle expected");
            break;
        case Model::Phase::Greys:
            for (int k = 0; k < 5; ++k) {
                // Slot number and grey number are the same thing here: slot k shows Palette[k],
                // and a click on slot k is recorded as grey k.
                const bool chosen = std::find(m.greyOrder.begin(), m.greyOrder.end(), k) != m.greyOrder.end();
                // A slot must be visible exactly when it has not been chosen, so equal values are
                // the error. The colour is compared only for a slot that is rightly visible.
                if (h.visible[k] == chosen)
                    fail("grey slot " + std::to_string(k) + (chosen ? " shows after its choice" : " is hidden unchosen"));
                else if (!chosen && h.colour[k] != Palette[k])
                    fail("grey slot " + std::to_string(k) + " has the wrong colour");
            }
            break;
        case Model::Phase::Eight: {
            // pairPos is below 28 whenever the phase is Eight, because the answer to the last pair
            // either changes the phase or lays out the section again from 0.
            const TPairItem& p = m.pairs[m.pairPos];
            ExpectPair(h, EightColours[p.first], EightColours[p.second], fail);
            if (TestResults.PairPos != m.pairPos)
                fail("PairPos " + std::to_string(TestResults.PairPos) + ", expected " + std::to_string(m.pairPos));
            break;
        }
        case Model::Phase::Four: {
            // Two lookups lead to a colour: the offset gives two tally indices, and the row of
            // FourColourPalette turns each into a palette index. At offset 3 the pair is {3, 2},
            // so index 3 is expected on the left.
            const int* shown = PairOrder[m.offset];
            ExpectPair(h, Palette[FourColourPalette[m.row][shown[0]]], Palette[FourColourPalette[m.row][shown[1]]], fail);
            break;
        }
        }

        // Caption.
        if (m.phase == Model::Phase::Idle) {
            // Before the first start the caption is not checked. A sequence may begin with F3, and
            // the model makes no claim about the caption of a window in which no test has run.
            if (m.started && h.caption != TintoralTitle())
                fail("idle caption is not the application title");
        } else {
            if (h.caption != m_captions[m.Section()])
                fail("caption '" + h.caption.toStdString() + "' in section " + std::to_string(m.Section()));
            // Step is expected to be one past the step whose cards are showing, hence the
            // subtraction.
            if (SectionOfStep(h.Step - 1) != m.Section())
                fail("step " + std::to_string(h.Step - 1) + " is not in section " + std::to_string(m.Section()));
        }

        // Greys.
        if (m.started) {
            if (m.greysDone) {
                int seen[5] = {};
                for (int g : TestResults.GreyOrder)
                    if (g >= 0 && g < 5)
                        ++seen[g];
                // Each of the five counters must be exactly 1. An order such as 3, 0, 4, 1, 1
                // leaves grey 2 at 0 and grey 1 at 2, so only three counters match.
                if (std::count(seen, seen + 5, 1) != 5)
                    fail("GreyOrder is not a permutation of 0-4");
                if (!std::equal(m.greyOrder.begin(), m.greyOrder.end(), TestResults.GreyOrder))
                    fail("GreyOrder differs from the clicks");
            } else {
                for (int i = 0; i < 5; ++i) {
                    // Places not yet filled must still hold 0. After clicks on 3 and 0 the record
                    // should read 3, 0, 0, 0, 0, where only the model knows that the second entry
                    // is a choice.
                    const int want = i < m.greyOrder.size() ? m.greyOrder[i] : 0;
                    if (TestResults.GreyOrder[i] != want)
                        fail("GreyOrder[" + std::to_string(i) + "] is " + std::to_string(TestResults.GreyOrder[i]));
                }
            }
        }

        // Eight colours.
        if (m.phase == Model::Phase::Eight) {
            // During the section the scores lie in colour order, so entry c belongs to colour c.
            // Once the section is over they are ranked, and the check on eightDone below no longer
            // relies on position.
            for (int c = 0; c < 8; ++c)
                if (TestResults.Scores[c].colour != c || TestResults.Scores[c].wins != m.wins[c])
                    fail("score of colour " + std::to_string(c) + " differs from the clicks");
            for (int k = 0; k < 28; ++k) {
                // The colours of all 28 pairs must stay as laid out, but the side is compared only
                // for pairs already answered; for the others the model has no answer to compare
                // with.
                const TPairItem& p = TestResults.Pairs[k];
                if (p.first != m.pairs[k].first || p.second != m.pairs[k].second)
                    fail("pair " + std::to_string(k) + " changed during the section");
                else if (k < m.pairPos && p.side != m.pairs[k].side)
                    fail("side of pair " + std::to_string(k) + " differs from the click");
            }
        }
        // Each colour meets the seven others once, which bounds its wins at 7, and each of the 28
        // pairs gives one win, which fixes the sum.
        if (m.eightDone) {
            int total = 0;
            bool colours[8] = {};
            for (const TColorScore& s : TestResults.Scores) {
                if (s.wins < 0 || s.wins > 7)
                    fail("wins " + std::to_string(s.wins) + " outside 0-7");
                if (s.colour >= 0 && s.colour < 8)
                    colours[s.colour] = true;
                total += s.wins;
            }
            if (total != 28)
                fail("wins add up to " + std::to_string(total));
            if (std::count(colours, colours + 8, true) != 8)
                fail("ranked scores lost a colour");
        }

        // Four colours.
        if (m.started)
            for (int r = 0; r < 5; ++r) {
                // All five rows are compared, not just the current one. Rows not yet asked are
                // zero in the model, so a click counted in the wrong row shows up at once.
                if (!std::equal(m.tally[r], m.tally[r] + 4, TestResults.FourTally[r]))
                    fail("FourTally row " + std::to_string(r) + " differs from the clicks");
                if (r < m.rowsPassed) {
                    int sorted[4];
                    std::copy(TestResults.FourTally[r], TestResults.FourTally[r] + 4, sorted);
                    std::sort(sorted, sorted + 4);
                    // A colour takes part in three of the six pairs, so its tally lies between 0
                    // and 3. Four different tallies in that range can only be 0, 1, 2 and 3, which
                    // also add up to the six answers.
                    if (sorted[0] != 0 || sorted[1] != 1 || sorted[2] != 2 || sorted[3] != 3)
                        fail("passed row " + std::to_string(r) + " does not hold 0, 1, 2 and 3");
                }
            }
        return why;
    }

private:
    // A template because fail is a lambda local to Check, whose type has no name to write here.
    template <class Fail>
    static void ExpectPair(const PropertyHost& h, TColor left, TColor right, Fail& fail)
    {
        if (h.idle)
            fail("idle while a pair should show");
        // A pair belongs in slots 0 and 1 with the other three hidden. A grey card left over from
        // section 1 would be caught here.
        if (!h.visible[0] || !h.visible[1] || h.visible[2] || h.visible[3] || h.visible[4])
            fail("a pair shows in other slots than 0 and 1");
        else if (h.colour[0] != left || h.colour[1] != right)
            fail("the pair shows the wrong colours or sides");
    }

    QString m_captions[SectionCount + 1];
};

// Tells a strict ranking from one with ties. Comparing each value with those before it is enough
// for the 4 or 8 entries passed in.
bool AllDifferent(const int* v, int n)
{
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < i; ++j)
            if (v[i] == v[j])
                return false;
    return true;
}

// True when the 28 pairs hold every two different colours once.
bool CoversEveryPairOnce(const TPairItem* pairs)
{
    bool seen[8][8] = {};
    for (int k = 0; k < 28; ++k) {
        const int a = pairs[k].first, b = pairs[k].second;
        if (a < 0 || a > 7 || b < 0 || b > 7 || a == b || seen[a][b])
            return false;
        // Marking both directions makes (2, 5) and (5, 2) count as the same pair. Eight colours
        // form 8 * 7 / 2 = 28 pairs, so 28 entries without a duplicate leave none out.
        seen[a][b] = seen[b][a] = true;
    }
    return true;
}

// One random sequence; stops at the first broken check. The actions are written down
// only when asked, as a failing seed is run again for its message.
Outcome RunSequence(std::uint32_t seed, const Checker& checker, bool noteActions)
{
    std::mt19937 rng(seed);
    Outcome out;
    // The order of the draws is part of what a seed means: adding, removing or moving one changes
    // every sequence, and a seed noted earlier then replays something else.
    PropertyHost host(rng, rng());
    const TTestResults& TestResults = host.Session.TestResults;
    Model m;

    Player player;
    std::iota(player.eightRank.begin(), player.eightRank.end(), 0);
    std::shuffle(player.eightRank.begin(), player.eightRank.end(), rng);
    for (auto& r : player.fourRank) {
        std::iota(r.begin(), r.end(), 0);
        std::shuffle(r.begin(), r.end(), rng);
    }
    const double noises[] = {0.0, 0.05, 0.2, 0.5};
    // The noise sets how much ties matter. At 0.0 the player follows its ranking and never ties;
    // at 0.5 the ranking has no influence left and ties are common.
    player.noise = noises[rng() % 4];
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Half the sequences short, half long enough to finish a test (62 clicks at least).
    const int length = rng() % 2 ? 1 + int(rng() % 60) : 60 + int(rng() % 160);

    std::string history; // the actions so far, for the failure message
    auto note = [&](const std::string& action) {
        if (noteActions)
            history += action + ' ';
    };
    // Only records the message; it does not stop the sequence. Each caller has to return right
    // after it, or a later failure would replace the first one.
    auto fail = [&](int step, const std::string& why) {
        out.failure = "seed " + std::to_string(seed) + ", action " + std::to_string(step) + ": " + why
                      + "\n  actions: " + history + "\n  replay: TINTORAL_PROPERTY_SEED=" + std::to_string(seed);
    };

    // Section 2 begins (first time or repeated): the sequencer has just laid out its pairs.
    auto enterEight = [&](int step) {
        // The pairs are checked before they are copied. Once in the model they count as the
        // expected value, so a faulty layout would otherwise agree with itself.
        if (!CoversEveryPairOnce(TestResults.Pairs)) {
            fail(step, "the eight-colour pairs do not hold every two colours once");
            return false;
        }
        m.phase = Model::Phase::Eight;
        std::copy(TestResults.Pairs, TestResults.Pairs + 28, m.pairs);
        std::fill(m.wins, m.wins + 8, 0);
        m.pairPos = 0;
        return true;
    };

    for (int step = 0; step < length; ++step) {
        // Dialogs and reports are counted before the action, so that afterwards the difference
        // shows what this one action caused.
        const qsizetype answersBefore = host.dialogs.size();
        const int reportsBefore = host.reports;
        bool reportExpected = false;
        bool lastPairAnswered = false;

        const double roll = unit(rng);
        const bool cardsShowing = host.VisibleCount() > 0;
        // With cards showing, a roll below 0.01 restarts, one from 0.01 to 0.015 ends the test and
        // the rest click, so that most long sequences can get far. Without cards there is nothing
        // to click: rolls below 0.8 start a test and the others press F3 in an idle window.
        if (cardsShowing ? roll < 0.01 : roll < 0.8) {
            note("F2");
            StartTest(host);
            m.Start();
            ++out.restarts;
        } else if (cardsShowing ? roll < 0.015 : true) {
            note("F3");
            host.ShowIdle();
            // Only the phase changes. The results gathered so far stay in the model, so Check goes
            // on comparing them while the window is idle.
            m.phase = Model::Phase::Idle;
            ++out.ends;
        } else {
            // A click on a visible card, chosen by the phase the model expects.
            int slot = 0;
            switch (m.phase) {
            case Model::Phase::Greys: {
                int open[5];
                int count = 0;
                for (int k = 0; k < 5; ++k)
                    if (std::find(m.greyOrder.begin(), m.greyOrder.end(), k) == m.greyOrder.end())
                        open[count++] = k;
                // At least two slots are open here, as the phase ends with the fourth choice, so
                // the remainder is never taken by zero.
                slot = open[rng() % count];
                break;
            }
            case Model::Phase::Eight: {
                const TPairItem& p = m.pairs[m.pairPos];
                slot = player.eightRank[p.first] < player.eightRank[p.second] ? 0 : 1;
                break;
            }
            case Model::Phase::Four: {
                const auto& rank = player.fourRank[m.row];
                slot = rank[PairOrder[m.offset][0]] < rank[PairOrder[m.offset][1]] ? 0 : 1;
                break;
            }
            case Model::Phase::Idle:
                // Check has compared the screen after each earlier action, so this mainly covers a
                // host that shows cards before any action.
                fail(step, "cards show while the model is idle");
                return out;
            }
            // Swaps 0 and 1, which makes sense only for a pair; the greys are already chosen at
            // random. The phase is tested first, so a grey click uses up no noise draw.
            if (m.phase != Model::Phase::Greys && unit(rng) < player.noise)
                slot = 1 - slot;
            if (!host.visible[slot]) {
                fail(step, "slot " + std::to_string(slot) + " should show a card but is hidden");
                return out;
            }
            note(std::to_string(slot));
            // The whole reaction of the sequencer, including a dialog or the report, happens
            // inside this call. The model follows afterwards, using the answer the dialog gave.
            host.Click(slot);

            switch (m.phase) {
            case Model::Phase::Greys:
                m.greyOrder.push_back(slot);
                if (m.greyOrder.size() == 4) {
                    // The fifth grey is never clicked: after four choices the one remaining takes
                    // the last place. Clicks 3, 0, 4, 1 therefore give 3, 0, 4, 1, 2.
                    for (int k = 0; k < 5; ++k)
                        if (std::find(m.greyOrder.begin(), m.greyOrder.end(), k) == m.greyOrder.end())
                            m.greyOrder.push_back(k);
                    m.greysDone = true;
                    if (!enterEight(step))
                        return out;
                }
                break;
            case Model::Phase::Eight: {
                TPairItem& p = m.pairs[m.pairPos];
                p.side = slot;
                // Slot 0 is the left card and shows the first colour of the pair, so a click there
                // is a win for first.
                ++m.wins[slot == 0 ? p.first : p.second];
                if (++m.pairPos < 28)
                    break;
                lastPairAnswered = true;
                m.eightDone = true;
                const qsizetype shown = host.dialogs.size() - answersBefore;
                if (shown > 1) {
                    fail(step, "the contradiction dialog showed " + std::to_string(shown) + " times");
                    return out;
                }
                // Eight different win counts can only be 0 to 7, which is a ranking free of
                // contradictions, so no dialog may appear. With a tie the dialog is allowed, and
                // the model follows whatever happened.
                if (shown == 1 && AllDifferent(m.wins, 8)) {
                    fail(step, "the contradiction dialog showed for answers without a tie");
                    return out;
                }
                // Without a dialog the section goes on as it does when the dialog is closed
                // without an answer, so NoAnswer serves for both. Only a dialog that was really
                // shown is counted.
                const int answer = shown == 1 ? host.dialogs.back() : NoAnswer;
                if (shown == 1) {
                    ++out.dialogs[answer];
                    note('a' + std::to_string(answer));
                }
                if (answer == AnswerRepeat) {
                    // Taken back because the scores are again unranked and at zero, which the
                    // checks for a finished section would reject.
                    m.eightDone = false;
                    if (!enterEight(step))
                        return out;
                } else if (answer == AnswerStop) {
                    m.phase = Model::Phase::Idle;
                } else {
                    m.phase = Model::Phase::Four;
                    m.row = 0;
                    m.offset = 0;
                }
                break;
            }
            case Model::Phase::Four:
                // Looks up which of the four colours was on the clicked side. At offset 3 a click
                // on slot 0 counts for index 3, not 2.
                ++m.tally[m.row][PairOrder[m.offset][slot]];
                if (++m.offset < 6)
                    break;
                m.offset = 0;
                // A tie wipes the row and asks the same one again: tallies 2, 2, 1, 1 return to
                // zero and neither row nor rowsPassed moves. There is no limit on such repeats.
                if (!AllDifferent(m.tally[m.row], 4)) {
                    std::fill(m.tally[m.row], m.tally[m.row] + 4, 0);
                    ++out.fourRepeats;
                } else if (++m.rowsPassed < 5) {
                    ++m.row;
                } else {
                    m.phase = Model::Phase::Idle;
                    // The one place where a report may come from: a stop in the dialog, F3 and F2
                    // all leave this false, and a report is then an error.
                    reportExpected = true;
                }
                break;
            case Model::Phase::Idle:
                break;
            }
        }

        // The 28th answer is the only action that may open the dialog, so one appearing after a
        // grey, a shade pair, F2 or F3 ends the sequence.
        if (host.dialogs.size() != answersBefore && !lastPairAnswered) {
            fail(step, "the contradiction dialog showed before the last pair of section 2");
            return out;
        }
        if (host.reports - reportsBefore != (reportExpected ? 1 : 0)) {
            fail(step, reportExpected ? "the finished test composed no report" : "a report was composed mid-test");
            return out;
        }
        if (reportExpected && !host.idleAtReport) {
            fail(step, "the report was composed while cards showed");
            return out;
        }

        const std::string why = checker.Check(m, host);
        if (!why.empty()) {
            fail(step, why);
            return out;
        }
        out.reports += host.reports - reportsBefore;
        out.deepestSection = std::max(out.deepestSection, m.Section());
    }
    return out;
}

// Unset, empty and partly numeric values all count as not given: "12x" stops the conversion at the
// x and yields nothing, so the caller uses its default instead of 12.
std::optional<unsigned long long> EnvNumber(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(value, &end, 10);
    if (*end != '\0')
        return std::nullopt;
    return n;
}

// With a seed in the environment one sequence is replayed and nothing else runs. Otherwise
// consecutive seeds are played from a random base, and the first failure ends the run.
TEST(SequencerProperty, RandomPlayKeepsScreenAndResultsConsistent)
{
    const Checker checker;
    if (const auto replay = EnvNumber("TINTORAL_PROPERTY_SEED")) {
        const auto seed = std::uint32_t(*replay);
        std::cout << "replaying sequence seed " << seed << std::endl;
        RecordProperty("replayed_seed", std::to_string(seed));
        const Outcome out = RunSequence(seed, checker, true);
        EXPECT_TRUE(out.failure.empty()) << out.failure;
        return;
    }

    const unsigned long long count = EnvNumber("TINTORAL_PROPERTY_SEQUENCES").value_or(100000);
    const std::uint32_t base = std::random_device{}();
    // The seeds are 32 bits wide and wrap around: from base 4294967290 with 10 sequences the last
    // seed is 3. The cast here matches the one in the loop, so the printed range is the one
    // played.
    std::cout << "sequence seeds " << base << " to " << std::uint32_t(base + count - 1) << " (" << count
              << " sequences; TINTORAL_PROPERTY_SEED=<seed> replays one)" << std::endl;
    RecordProperty("first_seed", std::to_string(base));
    RecordProperty("sequences", std::to_string(count));

    Outcome total;
    for (unsigned long long i = 0; i < count; ++i) {
        const Outcome out = RunSequence(std::uint32_t(base + i), checker, false);
        if (!out.failure.empty()) {
            // The same seed is played again, this time noting the actions. The repeat fails in the
            // same way because every random choice comes from that seed, and the passing sequences
            // are spared the cost of building the text.
            ADD_FAILURE() << RunSequence(std::uint32_t(base + i), checker, true).failure;
            return;
        }
        total.reports += out.reports;
        for (int a = 0; a < 4; ++a)
            total.dialogs[a] += out.dialogs[a];
        total.fourRepeats += out.fourRepeats;
        total.restarts += out.restarts;
        total.ends += out.ends;
        total.deepestSection = std::max(total.deepestSection, out.deepestSection);
    }
    std::cout << "finished tests " << total.reports << ", dialog answers 0-3: " << total.dialogs[0] << ' '
              << total.dialogs[1] << ' ' << total.dialogs[2] << ' ' << total.dialogs[3] << ", repeated shade passes "
              << total.fourRepeats << ", F2 " << total.restarts << ", F3 " << total.ends << std::endl;

    // A generator that never got deep would have checked little: with the default count
    // every path is reached many times over.
    if (count >= 10000) {
        EXPECT_EQ(total.deepestSection, 7);
        EXPECT_GT(total.reports, 0);
        // Each of the four dialog answers leads the model down its own branch or confirms a shared
        // one, so each must have occurred at least once.
        for (int a = 0; a < 4; ++a)
            EXPECT_GT(total.dialogs[a], 0) << "answer " << a;
        EXPECT_GT(total.fourRepeats, 0);
    }
}

} // namespace
