/*
 * Plays scripted tests through a host that records what the sequencer shows, and compares cards,
 * captions, counters and results with fixed expectations. The first group starts from a freshly
 * started test in a fixture and checks the order of the seven sections, the dialog for
 * contradictory answers, the repeat of a tied section and a restart. The second group plays one
 * complete test with a consistent liking, keeps what was visible before each click, and checks
 * that record afterwards. The order of calls matters throughout: greys first, then the eight
 * colours, then the five sections of four colours.
 */
#include "session/Sequencer.h"
#include "scoring/Lusher.h"
#include "tests/support/TestHosts.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <numeric>
#include <set>

namespace {

const int GreyClicks[4] = {3, 0, 4, 1};
// Listed from most to least liked, so after ranking the scores must come out in this very order:
// colour 3 first with seven wins, colour 7 last with none.
const int Preference[8] = {3, 4, 2, 1, 5, 0, 6, 7}; // a strict order: no tie, no dialog
// The wins each of the four indices should end with. Being all different they cause no repeat, and
// the finished tally row can be compared with this array directly.
const int Ranks[4] = {3, 1, 2, 0};

QString CaptionOf(int section)
{
    return SectionCaption(TintoralTitle(), section);
}

class Sequencer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixed before the start, so every test of this fixture begins from the same calendar
        // value.
        host.seconds = 1294218423;
        StartTest(host);
    }
    RecordingHost host;
};

TEST_F(Sequencer, StartShowsTheFiveGreysUnderSectionOne)
{
    EXPECT_TRUE(host.testScreen);
    EXPECT_EQ(host.caption, CaptionOf(1));
    EXPECT_TRUE(host.caption.endsWith(QStringLiteral(" (Секция 1 из 7) ")));
    for (int k = 0; k < 5; ++k) {
        EXPECT_TRUE(host.visible[k]);
        EXPECT_EQ(host.colour[k], Palette[k]);
    }
}

TEST_F(Sequencer, AFullTestWithoutRepeatsTakes62ClicksAndEndsIdleBeforeTheReport)
{
    int clicks = 0;
    for (int i = 0; i < 3; ++i, ++clicks) {
        host.Click(GreyClicks[i]);
        // One card goes with each choice: 4, 3 and 2 remain after the first three clicks. The
        // fourth click is handled apart because it also moves on to section 2.
        EXPECT_EQ(host.VisibleCount(), 4 - i);
        EXPECT_EQ(host.caption, CaptionOf(1));
    }
    host.Click(GreyClicks[3]);
    ++clicks;
    EXPECT_EQ(host.caption, CaptionOf(2));
    EXPECT_EQ(host.VisibleCount(), 2);
    // The four clicks followed by 2, the grey that was never clicked.
    const int grey[5] = {3, 0, 4, 1, 2};
    EXPECT_TRUE(std::equal(grey, grey + 5, host.Session.TestResults.GreyOrder));

    PlayEightColours(host, Preference);
    clicks += 28;
    EXPECT_EQ(host.contradictions, 0);
    int total = 0;
    for (const TColorScore& s : host.Session.TestResults.Scores)
        total += s.wins;
    EXPECT_EQ(total, 28);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(host.Session.TestResults.Scores[i].colour, Preference[i]);

    for (int section = 3; section <= 7; ++section) {
        EXPECT_EQ(host.caption, CaptionOf(section));
        EXPECT_EQ(host.reports, 0);
        PlayFourColourSection(host, Ranks);
        clicks += 6;
        // Sections 3 to 7 fill the tally rows 0 to 4, hence the offset of 3.
        EXPECT_TRUE(std::equal(Ranks, Ranks + 4, host.Session.TestResults.FourTally[section - 3]));
    }
    // Four grey clicks, 28 pairs and five sections of six pairs: 4 + 28 + 30 = 62.
    EXPECT_EQ(clicks, 62);
    EXPECT_EQ(host.reports, 1);
    EXPECT_TRUE(host.idleBeforeReport);
    EXPECT_EQ(host.VisibleCount(), 0);
    EXPECT_EQ(host.Step, 57);
}

TEST_F(Sequencer, EachPairOfSectionTwoIsShownOnceFirstColourLeft)
{
    PlayGreys(host, GreyClicks);
    for (int n = 0; n < 28; ++n) {
        const TPairItem& p = host.Session.TestResults.Pairs[n];
        ASSERT_EQ(host.Session.TestResults.PairPos, n);
        EXPECT_EQ(host.colour[0], EightColours[p.first]);
        EXPECT_EQ(host.colour[1], EightColours[p.second]);
        host.Click(n % 2);
        EXPECT_EQ(host.Session.TestResults.Pairs[n].side, n % 2);
    }
    // The 28th click already brings up the next section, so the count is one more than the pairs
    // of section 2.
    EXPECT_EQ(host.twoCardShows, 29) << "28 pairs, then the first basic pair";
    EXPECT_EQ(host.colour[0], Palette[7]);
    EXPECT_EQ(host.colour[1], Palette[17]);
}

struct DialogCase {
    const char* name;
    ContradictionAnswer answer;
    int expectedSection; // 0: idle
};

// GoogleTest finds this overload through the namespace of DialogCase and uses it to print the
// parameter, which would otherwise appear as raw bytes.
void PrintTo(const DialogCase& c, std::ostream* os)
{
    *os << c.name << ": answer " << int(c.answer) << ", then section " << c.expectedSection;
}

// Deriving from the fixture brings its SetUp along, so each case begins with a started test
// showing the greys.
class ContradictionDialog : public Sequencer, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(ContradictionDialog, AnswerDecidesHowTheTestGoesOn)
{
    host.answers = {GetParam().answer};
    PlayGreys(host, GreyClicks);
    // Taken when the first pair of section 2 is already on screen. The 28 clicks that follow show
    // the other 27 pairs and then the first pair of the repeated section, which makes 28 more.
    const int showsBefore = host.twoCardShows;
    PlayCyclicEightColours(host);
    EXPECT_EQ(host.contradictions, 1);
    if (GetParam().expectedSection == 0) {
        EXPECT_TRUE(host.idle);
        EXPECT_EQ(host.VisibleCount(), 0);
        EXPECT_EQ(host.caption, host.ApplicationTitle());
        EXPECT_EQ(host.reports, 0);
        // A stopped test has no next section, so the caption check below does not apply.
        return;
    }
    EXPECT_EQ(host.caption, CaptionOf(GetParam().expectedSection));
    if (GetParam().expectedSection == 2) {
        // Repeat: a fresh section from zero wins, 28 pairs again.
        for (const TColorScore& s : host.Session.TestResults.Scores)
            EXPECT_EQ(s.wins, 0);
        EXPECT_EQ(host.Session.TestResults.PairPos, 0);
        EXPECT_EQ(host.twoCardShows, showsBefore + 28);
    } else {
        // Reached for both Continue and Closed: closing the dialog without an answer lets the test
        // go on to section 3 just the same.
        EXPECT_EQ(host.colour[0], Palette[7]);
        EXPECT_EQ(host.colour[1], Palette[17]);
    }
}

// The last argument turns the case name into part of the test name. GoogleTest accepts only
// letters, digits and underscores there, and the names must differ from one another.
INSTANTIATE_TEST_SUITE_P(Answers, ContradictionDialog,
                         ::testing::Values(DialogCase{"Repeat", AnswerRepeat, 2}, DialogCase{"Continue", AnswerContinue, 3},
                                           DialogCase{"Stop", AnswerStop, 0}, DialogCase{"Closed", NoAnswer, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sequencer, RepeatedEightColourSectionRunsOnAfterACleanSecondPass)
{
    // One queued answer is enough, because the second pass follows a strict order and must not
    // open the dialog again. The count of contradictions therefore stays at 1.
    host.answers = {AnswerRepeat};
    PlayGreys(host, GreyClicks);
    PlayCyclicEightColours(host);
    PlayEightColours(host, Preference);
    EXPECT_EQ(host.contradictions, 1);
    EXPECT_EQ(host.caption, CaptionOf(3));
}

TEST_F(Sequencer, FourColourSectionWithEqualCountersIsAskedAgainFromZero)
{
    PlayGreys(host, GreyClicks);
    PlayEightColours(host, Preference);
    // Basic section: the left card always wins, giving 3 wins to index 0 and ties below.
    // Pairs (0,3) (1,2) (0,1) (3,2) (0,2) (1,3), left wins -> tallies 3,2,0,1: strict.
    // Choose instead right, left, left, right, left, left -> 2,2,1,1.
    const int picks[6] = {1, 0, 0, 1, 0, 0};
    for (int n = 0; n < 5; ++n)
        host.Click(picks[n]);
    // Read before the sixth answer, so that the check below can tell that this click shows exactly
    // one new pair, the first of the same section.
    const int showsBefore = host.twoCardShows;
    host.Click(picks[5]);
    EXPECT_EQ(host.caption, CaptionOf(3));
    EXPECT_EQ(host.twoCardShows, showsBefore + 1);
    EXPECT_EQ(host.colour[0], Palette[7]);
    EXPECT_EQ(host.colour[1], Palette[17]);
    for (int t : host.Session.TestResults.FourTally[BasicRow])
        EXPECT_EQ(t, 0);
    // A strict pass after the repeat must give exactly Ranks. Any win left over from the tied pass
    // would make the row differ.
    PlayFourColourSection(host, Ranks);
    EXPECT_TRUE(std::equal(Ranks, Ranks + 4, host.Session.TestResults.FourTally[BasicRow]));
    EXPECT_EQ(host.caption, CaptionOf(4));
}

TEST_F(Sequencer, CaptionChangesExactlyWhenTheNextSectionsFirstPairShows)
{
    PlayGreys(host, GreyClicks);
    PlayEightColours(host, Preference);
    PlayFourColourSection(host, Ranks);
    // The blue section: the caption reads 4 from its first pair to its sixth answer.
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(host.caption, CaptionOf(4));
        host.Click(0);
    }
    EXPECT_EQ(host.caption, CaptionOf(4));
    host.Click(0); // left always wins: tallies 3,2,0,1 -> strict, so section 5 follows
    EXPECT_EQ(host.caption, CaptionOf(5));
    // Both colours come from the shade table at palette indices 9 to 12, so the new caption and
    // the new cards arrive with the same click.
    EXPECT_EQ(host.colour[0], Palette[11]);
    EXPECT_EQ(host.colour[1], Palette[9]);
}

TEST_F(Sequencer, StartingAgainMidTestBeginsAtTheGreysWithClearedResults)
{
    PlayGreys(host, GreyClicks);
    PlayEightColours(host, Preference);
    PlayFourColourSection(host, Ranks);
    // Two answers leave a row half filled: left then right gives tallies 1, 0, 1, 0. The restart
    // thus has to clear a finished row as well as an unfinished one.
    host.Click(0);
    host.Click(1);
    StartTest(host);
    EXPECT_EQ(host.caption, CaptionOf(1));
    EXPECT_EQ(host.VisibleCount(), 5);
    for (const auto& row : host.Session.TestResults.FourTally)
        for (int v : row)
            EXPECT_EQ(v, 0);
    for (int v : host.Session.TestResults.GreyOrder)
        EXPECT_EQ(v, 0);
}

// What the subject sees between two clicks: the section the caption names and the cards
// showing, in slot order.
struct Seen {
    // Stays 0 when the caption names no section.
    int section = 0;
    QList<TColor> cards;
};

int PaletteIndex(TColor colour)
{
    // A colour missing from the palette gives the palette's size, which ranks it behind every real
    // entry.
    return int(std::find(Palette.begin(), Palette.end(), colour) - Palette.begin());
}

// A whole test answered by one fixed liking over the palette (the card earlier in the
// palette wins), so that no answer contradicts another and every section is strict; what
// the subject sees before each click, up to the report.
QList<Seen> WalkWholeTest()
{
    RecordingHost host;
    host.seconds = 1294218423;
    StartTest(host);
    const QRegularExpression sectionInCaption(QStringLiteral("\\(Секция (\\d) из 7\\)"));
    QList<Seen> seen;
    while (host.state != HeadlessHost::State::Report) {
        // A full test takes 62 clicks, so 200 leaves ample room and still ends the loop if a
        // section keeps repeating.
        if (seen.size() > 200) {
            ADD_FAILURE() << "the test goes on past 200 clicks";
            break;
        }
        Seen now;
        const QRegularExpressionMatch match = sectionInCaption.match(host.caption);
        now.section = match.hasMatch() ? match.captured(1).toInt() : 0;
        int liked = -1;
        for (int slot = 0; slot < 5; ++slot) {
            if (!host.visible[slot])
                continue;
            now.cards.append(host.colour[slot]);
            // Always taking the lowest palette index is a single ranking of all colours, so the
            // wins in a section never tie. In section 1 it clicks slots 0 to 3 in turn.
            if (liked < 0 || PaletteIndex(host.colour[slot]) < PaletteIndex(host.colour[liked]))
                liked = slot;
        }
        // Stored before the click, so the record holds what led to each choice. The screen after
        // the last click is not part of it.
        seen.append(now);
        if (liked < 0) {
            ADD_FAILURE() << "no card shows at click " << seen.size();
            break;
        }
        host.Click(liked);
    }
    return seen;
}

// A set, so a colour shown in several pairs counts once.
std::set<TColor> ColoursOf(const QList<Seen>& seen, int section)
{
    std::set<TColor> colours;
    for (const Seen& s : seen)
        if (s.section == section)
            colours.insert(s.cards.begin(), s.cards.end());
    return colours;
}

std::set<std::pair<TColor, TColor>> PairsOf(const QList<Seen>& seen, int section)
{
    std::set<std::pair<TColor, TColor>> pairs;
    // Sorting the two colours makes left and right irrelevant, so a pair shown twice with sides
    // swapped counts once. minmax returns references, but the insertion copies the colours within
    // the same statement.
    for (const Seen& s : seen)
        if (s.section == section && s.cards.size() == 2)
            pairs.insert(std::minmax(s.cards[0], s.cards[1]));
    return pairs;
}

// The caption's "Секция N из 7" is the section whose cards show: the greys in 1, the 28
// pairs of the eight colours in 2, and in 3 to 7 the six pairs of four colours, four of
// these sections being the palette's shade tables.
TEST(WholeTest, EachSectionTheCaptionNamesShowsItsOwnCards)
{
    const QList<Seen> seen = WalkWholeTest();
    ASSERT_FALSE(seen.isEmpty());
    // The section number may stay or rise but never fall, as this walk has neither a repeat nor a
    // restart.
    for (qsizetype k = 1; k < seen.size(); ++k)
        EXPECT_LE(seen[k - 1].section, seen[k].section) << "click " << k;
    EXPECT_EQ(seen.first().section, 1);
    EXPECT_EQ(seen.last().section, 7);

    EXPECT_EQ(seen.first().cards.size(), 5);
    EXPECT_EQ(ColoursOf(seen, 1), std::set<TColor>(Palette.begin(), Palette.begin() + 5));

    EXPECT_EQ(ColoursOf(seen, 2), std::set<TColor>(EightColours.begin(), EightColours.end()));
    EXPECT_EQ(PairsOf(seen, 2).size(), 28u);

    // Collects the colour set of each section, so the shade tables can be looked up below without
    // fixing which section shows which table.
    std::set<std::set<TColor>> fourColourSections;
    for (int section = 3; section <= 7; ++section) {
        EXPECT_EQ(ColoursOf(seen, section).size(), 4u) << "section " << section;
        EXPECT_EQ(PairsOf(seen, section).size(), 6u) << "section " << section;
        fourColourSections.insert(ColoursOf(seen, section));
    }
    // Visits the tables starting at 5, 9, 13 and 17, each four entries long, and expects one
    // section to show exactly those colours.
    for (int table = 5; table <= 17; table += 4)
        EXPECT_EQ(fourColourSections.count(std::set<TColor>(Palette.begin() + table, Palette.begin() + table + 4)), 1u)
            << "the shade table from palette index " << table;
    for (const Seen& s : seen)
        if (s.section >= 2)
            EXPECT_EQ(s.cards.size(), 2) << "section " << s.section;
}

// No click of a real test is lost on a step that shows nothing new: each one changes the
// cards or the section until the report.
TEST(WholeTest, EveryClickChangesWhatTheSubjectSeesUntilTheReport)
{
    const QList<Seen> seen = WalkWholeTest();
    // Compares each screen with the one before it. A section change alone is enough, and so are
    // the same two colours with their sides swapped, since the lists are compared in slot order.
    for (qsizetype k = 1; k < seen.size(); ++k)
        EXPECT_TRUE(seen[k].cards != seen[k - 1].cards || seen[k].section != seen[k - 1].section)
            << "click " << k << " left section " << seen[k].section << " as it was";
}

} // namespace
