// A test belongs to its session: two tests in one process never share anything, and a
// test's answer record plays it again to the same results and report.
#include "session/HeadlessHost.h"
#include "tests/support/TestHosts.h"
#include "tools/cli/CliRun.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

HeadlessHost FixedHost(std::uint32_t seconds)
{
    HeadlessHost host;
    host.seconds = seconds;
    host.moment = QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30));
    host.locale = QLocale(QLocale::Russian, QLocale::Russia);
    host.answers = {AnswerRepeat};
    return host;
}

bool SameResults(const TTestResults& a, const TTestResults& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(TestSession, InterleavedTestsGiveWhatEachGivesAlone)
{
    HeadlessHost alone1 = FixedHost(1294218423);
    HeadlessHost alone2 = FixedHost(77);
    PlayTestWithRepeats(alone1);
    PlayWholeTest(alone2);
    ASSERT_EQ(alone1.state, HeadlessHost::State::Report);
    ASSERT_EQ(alone2.state, HeadlessHost::State::Report);

    // The same two tests, one click of each in turn: the second test starts while the
    // first is in its greys and finishes while the first still runs.
    HeadlessHost first = FixedHost(1294218423);
    HeadlessHost second = FixedHost(77);
    PlayTestWithRepeats(first);
    const TAnswerRecord firstRecord = first.Session.Record;
    first = FixedHost(1294218423);
    StartTest(first);
    StartTest(second);
    QList<int> secondClicks;
    for (const TRecordEvent& e : alone2.Session.Record.events)
        if (e.kind == TRecordEvent::Choice)
            secondClicks.append(e.value);
    // The first test's clicks before its own start-over (-1), then those of its record.
    QList<int> firstClicks = {4, 3, 2, 1, 1, 0, -1};
    for (const TRecordEvent& e : firstRecord.events)
        if (e.kind == TRecordEvent::Choice)
            firstClicks.append(e.value);
    while (!firstClicks.isEmpty() || !secondClicks.isEmpty()) {
        if (!firstClicks.isEmpty()) {
            const int slot = firstClicks.takeFirst();
            if (slot < 0)
                StartTest(first);
            else
                first.Click(slot);
        }
        if (!secondClicks.isEmpty())
            second.Click(secondClicks.takeFirst());
    }
    EXPECT_EQ(first.state, HeadlessHost::State::Report);
    EXPECT_EQ(second.state, HeadlessHost::State::Report);
    EXPECT_TRUE(SameResults(first.Session.TestResults, alone1.Session.TestResults));
    EXPECT_TRUE(SameResults(second.Session.TestResults, alone2.Session.TestResults));
    EXPECT_EQ(Finished(first).report.Lines(), Finished(alone1).report.Lines());
    EXPECT_EQ(Finished(second).report.Lines(), Finished(alone2).report.Lines());
}

TEST(TestSession, CommandLineRunsInOneProcessAnswerAlike)
{
    const QStringList shortRun = {"tintoral-cli", "run", "--time", "5", "--clicks", "0"};
    const QStringList longerRun = {"tintoral-cli", "run", "--time", "9", "--clicks", "0,1,2,3,0,1,1,0"};
    const CliResult before = RunCli(shortRun);
    const CliResult between = RunCli(longerRun);
    const CliResult after = RunCli(shortRun);
    ASSERT_EQ(before.exitCode, 0) << before.err.constData();
    ASSERT_EQ(between.exitCode, 0) << between.err.constData();
    EXPECT_EQ(after.out, before.out);
    EXPECT_TRUE(before.out.contains("\"PairPos\": 0")) << before.out.constData();
}

TEST(AnswerRecord, HoldsEveryChoiceWithItsCardsAndTheDialogs)
{
    HeadlessHost host = FixedHost(1294218423);
    PlayTestWithRepeats(host);
    const QList<TRecordEvent>& events = host.Session.Record.events;
    int choices = 0, clocks = 0, dialogs = 0, repeats = 0;
    for (const TRecordEvent& e : events) {
        choices += e.kind == TRecordEvent::Choice;
        clocks += e.kind == TRecordEvent::Clock;
        dialogs += e.kind == TRecordEvent::Dialog;
        repeats += e.kind == TRecordEvent::Repeat;
    }
    // 4 greys, 28 + 28 pairs, 6 tied + 5 x 6 four-colour pairs; nothing before the start-over.
    EXPECT_EQ(choices, 4 + 56 + 36);
    EXPECT_EQ(clocks, 2) << "the pairs are laid out again for the repeated section";
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(repeats, 2);

    // The first grey choice saw all five greys and took slot 2; the next saw four.
    const TRecordEvent& firstGrey = events[0];
    EXPECT_EQ(firstGrey.section, 1);
    EXPECT_EQ(firstGrey.value, 2);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(firstGrey.cards[k], k);
    EXPECT_EQ(events[1].cards[2], -1);
    EXPECT_GE(firstGrey.milliseconds, 0);
    // A pair choice shows two cards in slots 0 and 1.
    const TRecordEvent& pair = events[5];
    EXPECT_EQ(pair.section, 2);
    EXPECT_NE(pair.cards[0], -1);
    EXPECT_NE(pair.cards[1], -1);
    EXPECT_EQ(pair.cards[2], -1);
}

TEST(AnswerRecord, ReplaysToTheSameResultsAndReport)
{
    HeadlessHost original = FixedHost(1294218423);
    PlayTestWithRepeats(original);
    ASSERT_EQ(original.state, HeadlessHost::State::Report);

    HeadlessHost replay = FixedHost(1); // the clock and answers come from the record
    replay.answers.clear();
    ASSERT_EQ(ReplayRecord(replay, original.Session.Record), QString());
    EXPECT_TRUE(SameResults(replay.Session.TestResults, original.Session.TestResults));
    const FinishedTest replayed = Finished(replay), played = Finished(original);
    EXPECT_EQ(replayed.report.Lines(), played.report.Lines());
    EXPECT_EQ(replayed.report.Keys(), played.report.Keys());
    ASSERT_EQ(replay.Session.Record.events.size(), original.Session.Record.events.size());
}

TEST(AnswerRecord, ARecordThatDoesNotFitIsRefusedWithItsReason)
{
    HeadlessHost original = FixedHost(77);
    PlayWholeTest(original);
    TAnswerRecord unfinished = original.Session.Record;
    unfinished.events.removeLast();
    HeadlessHost replay;
    EXPECT_EQ(ReplayRecord(replay, unfinished), QStringLiteral("the record ends before the test is finished"));

    TAnswerRecord wrongSlot = original.Session.Record;
    wrongSlot.events[6].value = 3; // a pair shows slots 0 and 1 only
    EXPECT_EQ(ReplayRecord(replay, wrongSlot), QStringLiteral("event 7: slot 3 shows no card"));

    TAnswerRecord tooLong = original.Session.Record;
    tooLong.events.append(tooLong.events.last());
    EXPECT_EQ(ReplayRecord(replay, tooLong), QStringLiteral("event %1: a choice after the test ended").arg(tooLong.events.size()));
}

} // namespace
