/*
 * Plays tests without a window: the host stores what the sequencer shows, and Click feeds a card
 * choice back through AdvanceTest. The Play functions are runs of such clicks, so each must start
 * when its own section is up; PlayWholeTest calls them in that order.
 */
#include "tests/TestHosts.h"

#include "scoring/Lusher.h"

QString RecordingHost::ApplicationTitle() const
{
    return QStringLiteral("Tintoral 2.0 - Полный Цветовой Тест Люшера");
}

void RecordingHost::ShowFiveCards(TColor c0, TColor c1, TColor c2, TColor c3, TColor c4)
{
    const TColor c[5] = {c0, c1, c2, c3, c4};
    for (int k = 0; k < 5; ++k) {
        colour[k] = c[k];
        visible[k] = true;
    }
    idle = false;
}

void RecordingHost::ShowTwoCards(TColor left, TColor right)
{
    for (bool& v : visible)
        v = false;
    colour[0] = left;
    colour[1] = right;
    visible[0] = visible[1] = true;
    idle = false;
    ++twoCardShows;
}

void RecordingHost::ShowIdle()
{
    for (bool& v : visible)
        v = false;
    caption_ = ApplicationTitle();
    idle = true;
}

int RecordingHost::ShowContradiction()
{
    ++contradictions;
    return answers.isEmpty() ? 0 : answers.takeFirst();
}

void RecordingHost::ComposeReport()
{
    // Noted before onReport runs, so a test can tell whether ShowIdle came first.
    idleBeforeReport = idle;
    ++reports;
    if (onReport)
        onReport();
}

void RecordingHost::Click(int slot)
{
    clicked.append(slot);
    // The card hides first, so IsCardShowing already reports it gone when the sequencer runs.
    visible[slot] = false;
    AdvanceTest(*this, slot);
}

bool RecordingHost::ClickColour(TColor c)
{
    // Hidden slots keep the colours of earlier screens, so visible is checked too.
    for (int k = 0; k < 5; ++k)
        if (visible[k] && colour[k] == c) {
            Click(k);
            return true;
        }
    return false;
}

int RecordingHost::VisibleCount() const
{
    int n = 0;
    for (bool v : visible)
        n += v;
    return n;
}

void PlayGreys(RecordingHost& host, const int order[4])
{
    for (int i = 0; i < 4; ++i)
        host.Click(order[i]);
}

void PlayEightColours(RecordingHost& host, const int preference[8])
{
    auto rankOf = [&](TColor c) {
        for (int i = 0; i < 8; ++i)
            if (EightColors[preference[i]] == c)
                return i;
        return 99;
    };
    // One click for each pair: the order 3 4 2 1 5 0 6 7 gives colour 3 seven wins, colour 4 six,
    // and so on down to none for 7, so no tie arises.
    for (int n = 0; n < 28; ++n)
        host.Click(rankOf(host.colour[0]) < rankOf(host.colour[1]) ? 0 : 1);
}

void PlayFourColourSection(RecordingHost& host, const int rank[4])
{
    // rank[k]: wins wanted for tally index k (0..3, all different), so a higher rank wins.
    const int row = SectionOfStep(host.FStep) - 3;
    auto indexOf = [&](TColor c) {
        for (int k = 0; k < 4; ++k)
            if (Palette[FourColorPalette[row][k]] == c)
                return k;
        return -1;
    };
    // Six pairs of four colours: ranks 3, 1, 2, 0 yield just those win counts. The colours shown
    // must be in this row's palette, or indexOf gives -1, which is no index into rank.
    for (int n = 0; n < 6; ++n)
        host.Click(rank[indexOf(host.colour[0])] > rank[indexOf(host.colour[1])] ? 0 : 1);
}

void PlayWholeTest(RecordingHost& host)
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
