/*
 * Rebuilds a test by feeding stored answers to the sequencer as if they were being given now.
 * ReplayLinkAnswers makes a LinkHost, Play checks each answer against the current Screen and
 * clicks it, and the last Screen is the one to show. The contradiction answer takes another path:
 * ShowContradiction picks it from the list itself. The clock and the seeds come from the answers
 * alone, so the same list gives the same screen again.
 */
#include "link/LinkTest.h"

#include "session/HeadlessHost.h"

#include <iterator>

namespace {

// Stands in for the page: the clock is the page's, the dialog's answer the next one given.
class LinkHost final : public HeadlessHost {
public:
    // Keeps a reference to the list, which must outlive the host.
    LinkHost(const QList<LinkAnswer>& answers, std::uint32_t firstSeconds) : m_answers(answers), m_seconds(firstSeconds) {}

    // Moves only when Play adds an answer's time, so the server's own delays never enter the
    // results.
    qint64 MonotonicMilliseconds() override { return m_now; }
    // Every shuffle of the pairs, a repeat's too, gets a seed of its own.
    std::uint32_t CalendarSeconds() override { return m_seconds + m_shuffles++; }
    ContradictionAnswer ShowContradiction() override
    {
        // Takes the answer out of the list, so Play's loop does not meet it again.
        if (m_next < m_answers.size() && m_answers[m_next].kind == LinkAnswer::Dialog)
            return ContradictionAnswer(m_answers[m_next++].value);
        // Never cleared: either the list has ended, or the next answer is no Dialog and Play
        // refuses it.
        question = true; // not answered yet: the page asks it now
        return NoAnswer;
    }
    void TestFinished() override
    {
        // Copied at the moment of finishing; the state set next makes Screen report Done.
        answered = Session;
        state = State::Report;
    }

    // Plays the answers from the first on; empty, or the reason the next does not fit.
    QString Play(bool* fullScreen)
    {
        StartTest(*this);
        while (m_next < m_answers.size()) {
            const LinkAnswer& a = m_answers[m_next++];
            const QString where = QStringLiteral("answer %1: ").arg(a.sequence);
            // m_next has already moved on, so the first answer must have sequence 1.
            if (a.sequence != m_next)
                return where + QStringLiteral("out of order");
            const QString fits = AnswerFitsScreen(Screen(), a.kind, a.value);
            if (!fits.isEmpty())
                return where + fits;
            // The clock and the shuffle count run on through a restart, so the new run gets fresh
            // seeds.
            if (a.kind == LinkAnswer::Restart) {
                StartTest(*this);
                continue;
            }
            *fullScreen = *fullScreen && a.fullScreen;
            // The clock moves before the click, so the sequencer sees the choice at the page's
            // time.
            m_now += a.milliseconds;
            Click(a.value);
        }
        return {};
    }

    LinkScreen Screen() const
    {
        LinkScreen screen;
        screen.number = int(m_next);
        const int step = Step - 1; // the step that put the screen up
        screen.section = SectionOfStep(qMax(step, 0));
        if (question) {
            screen.kind = LinkScreen::Question;
            screen.section = 2;
            // The 4 greys and all 28 pairs are done when the question comes.
            screen.done = 32;
            return screen;
        }
        if (state == State::Report) {
            screen.kind = LinkScreen::Done;
            screen.section = SectionCount;
            screen.done = LinkScreen::total;
            return screen;
        }
        if (state == State::Idle) {
            screen.kind = LinkScreen::Stopped;
            return screen;
        }
        // The greys keep five places even when two or fewer cards remain, so slots do not shift.
        screen.count = VisibleCount() > 2 || screen.section == 1 ? 5 : 2;
        for (int k = 0; k < screen.count; ++k)
            if (visible[k])
                screen.cards[k] = colour[k];
        if (screen.section == 1) {
            screen.sectionDone = step;
            screen.sectionTotal = LastGreyStep;
            screen.done = step;
        } else if (screen.section == 2) {
            screen.sectionDone = Session.TestResults.PairPos;
            screen.sectionTotal = int(std::size(Session.TestResults.Pairs));
            screen.done = 4 + Session.TestResults.PairPos;
        } else {
            // Counts from the section's own start. Two choices into section 4 give 32 + 6 + 2 = 40
            // done.
            screen.sectionDone = step - (screen.section - 2) * SectionSpan;
            screen.sectionTotal = PairsPerFourColourSection;
            screen.done = 32 + (screen.section - 3) * PairsPerFourColourSection + screen.sectionDone;
        }
        return screen;
    }

    bool question = false;
    TestSession answered;

private:
    const QList<LinkAnswer>& m_answers;
    // Both the index of the next answer and the count of those used.
    qsizetype m_next = 0;
    qint64 m_now = 0;
    std::uint32_t m_seconds;
    std::uint32_t m_shuffles = 0;
};

} // namespace

QString AnswerFitsScreen(const LinkScreen& screen, LinkAnswer::Kind kind, int value)
{
    switch (screen.kind) {
    case LinkScreen::Cards:
        if (kind != LinkAnswer::Choice)
            return QStringLiteral("the screen shows cards: the answer must be a slot");
        // The range is tested first, as `value` indexes the array next.
        if (value < 0 || value >= screen.count || !screen.cards[size_t(value)])
            return QStringLiteral("slot %1 shows no card on this screen").arg(value);
        return {};
    case LinkScreen::Question:
        if (kind != LinkAnswer::Dialog)
            return QStringLiteral("the screen asks the contradiction question: the answer must be 1, 2 or 3");
        if (value < AnswerRepeat || value > AnswerStop)
            return QStringLiteral("answer %1 is not 1 (repeat), 2 (continue) or 3 (stop)").arg(value);
        return {};
    case LinkScreen::Stopped:
        if (kind != LinkAnswer::Restart)
            return QStringLiteral("the test was stopped: only a restart can follow");
        return {};
    case LinkScreen::Done:
        break;
    }
    return QStringLiteral("the test is finished");
}

std::optional<LinkProgress> ReplayLinkAnswers(const QList<LinkAnswer>& answers, QString* error)
{
    // An empty list has no first time to read, so 0 takes its place.
    const std::uint32_t seconds = answers.isEmpty() ? 0 : std::uint32_t(answers.first().given.toSecsSinceEpoch());
    LinkHost host(answers, seconds);
    LinkProgress progress;
    const QString why = host.Play(&progress.fullScreen);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    progress.screen = host.Screen();
    // Before Done the session stays a default one.
    if (progress.screen.kind == LinkScreen::Done)
        progress.answered = std::move(host.answered);
    return progress;
}
