/*
 * Plays a test with no window: cards are entries in two arrays, a click is a call that hides a
 * card and advances the test, and the clock and the contradiction dialog answer from queues.
 * ReplayRecord fills those queues before it starts the test, then feeds the recorded choices in as
 * clicks.
 */
#include "session/HeadlessHost.h"

void HeadlessHost::ShowFiveCards(TColor c0, TColor c1, TColor c2, TColor c3, TColor c4)
{
    const TColor c[5] = {c0, c1, c2, c3, c4};
    for (int k = 0; k < 5; ++k) {
        colour[k] = c[k];
        visible[k] = true;
    }
}

void HeadlessHost::ShowTwoCards(TColor left, TColor right)
{
    // Hides slots 2 to 4 as well, which a five-card display may have left showing.
    for (bool& v : visible)
        v = false;
    colour[0] = left;
    colour[1] = right;
    visible[0] = visible[1] = true;
}

void HeadlessHost::ShowIdle()
{
    for (bool& v : visible)
        v = false;
    caption = ApplicationTitle();
    state = State::Idle;
}

ContradictionAnswer HeadlessHost::ShowContradiction()
{
    // With the queue empty the dialog counts as unanswered; that outcome is logged too.
    const ContradictionAnswer answer = answers.isEmpty() ? NoAnswer : answers.takeFirst();
    dialogs.append(answer);
    return answer;
}

std::uint32_t HeadlessHost::CalendarSeconds()
{
    return clock.isEmpty() ? seconds : clock.takeFirst();
}

void HeadlessHost::Click(int slot)
{
    // Hidden before the test advances, as advancing may put a new card into this same slot.
    visible[slot] = false;
    AdvanceTest(*this, slot);
}

bool HeadlessHost::ClickColour(TColor c)
{
    for (int k = 0; k < 5; ++k)
        if (visible[k] && colour[k] == c) {
            // Returns straight after the click, since the cards may have changed under the loop.
            Click(k);
            return true;
        }
    return false;
}

int HeadlessHost::VisibleCount() const
{
    int n = 0;
    for (bool v : visible)
        n += v;
    return n;
}

// Returns an empty string when the record plays through to the report, otherwise the first
// mismatch.
QString ReplayRecord(HeadlessHost& host, const TAnswerRecord& record)
{
    host.Session.Reset();
    host.clock.clear();
    host.answers.clear();
    for (const TRecordEvent& event : record.events) {
        if (event.kind == TRecordEvent::Clock)
            host.clock.append(event.seconds);
        else if (event.kind == TRecordEvent::Dialog)
            host.answers.append(ContradictionAnswer(event.value));
    }
    StartTest(host);
    int n = 0;
    for (const TRecordEvent& event : record.events) {
        // Counts events of every kind, so the number in a message is the place in the record, from
        // 1.
        ++n;
        if (event.kind != TRecordEvent::Choice)
            continue;
        if (host.state != HeadlessHost::State::Running)
            return QStringLiteral("event %1: a choice after the test ended").arg(n);
        if (!host.IsCardShowing(event.value))
            return QStringLiteral("event %1: slot %2 shows no card").arg(n).arg(event.value);
        host.Click(event.value);
    }
    if (host.state != HeadlessHost::State::Report)
        return QStringLiteral("the record ends before the test is finished");
    return {};
}
